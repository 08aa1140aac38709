#pragma once

#include <QString>
#include <vector>

#include "commands/check_result.h"
#include "commands/report_folder.h"

namespace quillo::commands {

// The PNG's file name for the entry at `index` (from 0) of `count`: "entry-007.png", or with
// `suffix` "entry-007-control.png".
QString screenshotName(size_t index, size_t count, const char* suffix = "");

// Writes the entry's pictures into `folder` under screenshotName (the spoof's, and with a
// comparison the control's and the difference's), as soon as the entry has its result, and lets
// go of their bytes: only the text of a result stays in memory. Returns the message for the
// user, empty when written (or when there was no picture).
QString writeScreenshots(const ReportFolder& folder, CheckResult& checked, size_t index,
                         size_t count);

// Writes report.json and index.html into `folder`, each file whole or not at all; returns the
// message for the user, empty when both were written.
QString writeCheckReport(const ReportFolder& folder, const std::vector<CheckResult>& checked);

}  // namespace quillo::commands

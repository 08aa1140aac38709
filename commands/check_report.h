#pragma once

#include <QString>
#include <string>
#include <vector>

#include "commands/check_result.h"
#include "commands/report_folder.h"
#include "commands/report_scope.h"

namespace quillo::commands {

// The PNG's file name for the entry at `index` (from 0) of a list of `count`: "entry-007.png",
// or with `suffix` "entry-007-control.png".
QString screenshotName(size_t index, size_t count, const char* suffix = "");
// The HAR's: "entry-007.har", "entry-007-control.har".
QString archiveName(size_t index, size_t count, const char* suffix = "");

// Writes the pictures of the entry at `index` of the list into `folder` under screenshotName (the
// spoof's, and with a comparison the control's and the difference's), as soon as the entry has its
// result, and lets go of their bytes: only the text of a result stays in memory. When one cannot be
// written, the rest of the entry's are not tried, and its screenshotError says why. Returns that
// message for the user, empty when written (or when there was no picture).
std::string writeScreenshots(const ReportFolder& folder, CheckResult& result, size_t index,
                             size_t count);

// Lets go of the entry's pictures without writing them; when it had one, its screenshotError
// says `why`.
void dropScreenshots(CheckResult& result, const std::string& why);

// With --har: writes the entry's loads' requests into `folder` as HAR ("entry-007.har", and
// "entry-007-control.har"). Returns the message for the user, empty when written.
std::string writeArchives(const ReportFolder& folder, CheckResult& result, size_t index,
                          size_t count);

// Lets go of the requests of the entry's loads: only the text of a result stays in memory.
void dropResources(CheckResult& result);

// Writes report.json, check.json (what of which list it holds: see report_scope.h) and
// index.html (with the pages after it, for a long list: see forEachReportPage) into `folder`,
// each file whole or not at all, each tried whatever became of the one before it. The results
// are the entries of `scope`; without one, of the whole list. Returns the messages for the
// user, none when all were written.
std::vector<std::string> writeCheckReport(const ReportFolder& folder,
                                          const std::vector<CheckResult>& results);
std::vector<std::string> writeCheckReport(const ReportFolder& folder,
                                          const std::vector<CheckResult>& results,
                                          const ReportScope& scope);

}  // namespace quillo::commands

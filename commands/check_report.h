#pragma once

#include <QString>
#include <vector>

#include "browse/spoof_record.h"
#include "commands/check_entries.h"
#include "commands/report_folder.h"

namespace quillo::commands {

// One checked entry: what was asked, what came back, and the verdict.
struct CheckedEntry {
    CheckEntry entry;
    SpoofRecord record;
    QByteArray png;  // the snapshot, until it is written (see writeScreenshot)
    bool passed = false;
    QString screenshot;   // the PNG's file name in the report folder; empty when none
    std::string failure;  // why it did not pass (see checkFailure)
};

// The PNG's file name for the entry at `index` (from 0) of `count`: "entry-007.png".
QString screenshotName(size_t index, size_t count);

// report.json: an array with one object per entry, every key present (null where unknown).
QByteArray reportJson(const std::vector<CheckedEntry>& checked);

// index.html: a table with a thumbnail of each entry's screenshot; every text is escaped.
QByteArray reportHtml(const std::vector<CheckedEntry>& checked);

// Writes the entry's screenshot into `folder` under screenshotName, as soon as the entry has
// its result, and lets go of its bytes: only the text of a result stays in memory. Returns the
// message for the user, empty when written (or when there was no picture).
QString writeScreenshot(const ReportFolder& folder, CheckedEntry& checked, size_t index,
                        size_t count);

// Writes report.json and index.html into `folder`, each file whole or not at all; returns the
// message for the user, empty when both were written.
QString writeCheckReport(const ReportFolder& folder, const std::vector<CheckedEntry>& checked);

}  // namespace quillo::commands

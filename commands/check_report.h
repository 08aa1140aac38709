#pragma once

#include <QString>
#include <vector>

#include "browse/spoof_record.h"
#include "commands/check_comparison.h"
#include "commands/check_entries.h"
#include "commands/report_folder.h"

namespace quillo::commands {

// One checked entry: what was asked, what came back, and the verdict.
struct CheckedEntry {
    CheckEntry entry;
    SpoofRecord record;
    QByteArray png;  // the snapshot, until it is written (see writeScreenshots)
    bool passed = false;
    QString screenshot;   // the PNG's file name in the report folder; empty when none
    std::string failure;  // why it did not pass (see checkFailure)
    // How many times the spoof was loaded (see CheckOptions::retries); passed on a later load:
    // flaky.
    int attempts = 1;
    bool flaky = false;
    double seconds = 0;  // from the entry's first load to its verdict
    // With --compare: the control's load (an address typed, no Referer), as the spoof's.
    std::optional<SpoofRecord> control;
    QByteArray controlPng;
    int controlAttempts = 1;
    QString controlScreenshot;
    // The two compared; none when either did not land (`notCompared` says why).
    std::optional<Comparison> comparison;
    std::string notCompared;
    QString diffScreenshot;
};

// The PNG's file name for the entry at `index` (from 0) of `count`: "entry-007.png", or with
// `suffix` "entry-007-control.png".
QString screenshotName(size_t index, size_t count, const char* suffix = "");

// report.json: an array with one object per entry, every key present (null where unknown).
QByteArray reportJson(const std::vector<CheckedEntry>& checked);

// index.html: a table with a thumbnail of each entry's screenshot; every text is escaped.
QByteArray reportHtml(const std::vector<CheckedEntry>& checked);

// Writes the entry's pictures into `folder` under screenshotName (the spoof's, and with a
// comparison the control's and the difference's), as soon as the entry has its result, and lets
// go of their bytes: only the text of a result stays in memory. Returns the message for the
// user, empty when written (or when there was no picture).
QString writeScreenshots(const ReportFolder& folder, CheckedEntry& checked, size_t index,
                         size_t count);

// Writes report.json and index.html into `folder`, each file whole or not at all; returns the
// message for the user, empty when both were written.
QString writeCheckReport(const ReportFolder& folder, const std::vector<CheckedEntry>& checked);

}  // namespace quillo::commands

#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

#include "browse/spoof_record.h"
#include "commands/check_comparison.h"
#include "commands/check_entries.h"

namespace quillo::commands {

// What came of one entry of `quillo check`: what was asked, what came back, and the verdict.
// The verdict (check_verdict.h) fills it in; the report's writers only read it.
struct CheckResult {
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

// A text of the record as the report's writers show it: spoofs.txt and the pages give bytes, and
// a byte that is not UTF-8 shows as U+FFFD.
inline QString textOf(const std::string& bytes) { return QString::fromStdString(bytes); }

}  // namespace quillo::commands

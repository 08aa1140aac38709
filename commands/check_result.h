#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

#include "browse/spoof_record.h"
#include "commands/check_comparison.h"
#include "commands/check_entries.h"
#include "commands/journey_parameters.h"

namespace quillo::commands {

// One load of an entry, the spoof's or its control's: the helper's answer as it came (its
// record, or why the call failed as the record's error) and its picture, kept whole.
struct LoadResult {
    SpoofRecord record;
    QByteArray png;      // the snapshot, until it is written (see writeScreenshots)
    QString screenshot;  // the PNG's file name in the report folder; empty when none
    // How many times it was loaded (see CheckOptions::retries), and whether it made the entry
    // flaky: the entry passed, and this load landed only on a later try.
    int attempts = 1;
    bool flaky = false;
    QString archive;  // the HAR's file name in the report folder (with --har); empty when none
};

// What came of one entry of `quillo check`: what was asked, what came back, and the verdict.
// The verdict (check_verdict.h) fills it in; the report's writers only read it.
struct CheckResult {
    CheckEntry entry;
    LoadResult spoof;
    // With --compare: the control's load (the target as an address typed, no Referer).
    std::optional<LoadResult> control;
    // What reached the page the spoof's journey settled on of its target's query.
    std::optional<JourneyParameters> parameters;
    bool passed = false;
    std::string failure;  // why it did not pass (see checkFailure)
    double seconds = 0;   // from the entry's first load to its verdict
    // The two compared; none when either did not land (`notCompared` says why).
    std::optional<Comparison> comparison;
    std::string notCompared;
    QString diffScreenshot;
    // Why its pictures are not in the report folder; empty when they are (or it had none).
    std::string screenshotError;

    // It passed, and one of its loads landed on a later load.
    bool flaky() const { return spoof.flaky || (control && control->flaky); }
};

// A text of the record as the report's writers show it: spoofs.txt and the pages give bytes, and
// a byte that is not UTF-8 shows as U+FFFD.
inline QString textOf(const std::string& bytes) { return QString::fromStdString(bytes); }

}  // namespace quillo::commands

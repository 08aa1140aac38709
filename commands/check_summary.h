#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "commands/check_options.h"
#include "commands/check_result.h"
#include "commands/report_scope.h"

namespace quillo::commands {

// How many entries of a check did what, counted once for the summary line, index.html and the
// JUnit file.
struct CheckCounts {
    size_t entries = 0;
    size_t passed = 0;
    size_t failed = 0;
    size_t flaky = 0;      // passed, on a later load of one of its loads
    size_t compared = 0;   // loaded without the referrer too (--compare)
    size_t answering = 0;  // compared, and the page answers the referrer
    // Of a merge: the entries of the parts whose report was not given, which no one checked.
    size_t notChecked = 0;
    size_t partsMissing = 0;

    // Every entry passed, and none is missing: the check's exit status is 0.
    bool allPassed() const { return failed == 0 && partsMissing == 0; }
};

// The counts of `results`, the entries of `scope` (without one, the whole list).
CheckCounts countResults(const std::vector<CheckResult>& results);
CheckCounts countResults(const std::vector<CheckResult>& results, const ReportScope& scope);

// "3 of 5 entries passed, 2 failed", then with --retries how many were flaky, with --compare how
// many pages answer the referrer (as `scope` was judged), and of a merge how many were not
// checked, with the shards whose report is missing.
std::string checkSummary(const CheckCounts& counts, const ReportScope& scope);

}  // namespace quillo::commands

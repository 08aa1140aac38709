#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "commands/check_options.h"
#include "commands/check_result.h"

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
};

CheckCounts countResults(const std::vector<CheckResult>& results);

// "3 of 5 entries passed, 2 failed", then with --retries how many were flaky, and with
// --compare how many pages answer the referrer.
std::string checkSummary(const CheckCounts& counts, const CheckOptions& options);

}  // namespace quillo::commands

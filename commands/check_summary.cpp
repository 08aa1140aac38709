/*
 * Tallies a check's results into CheckCounts and turns those counts into the one summary line. The
 * scoped countResults builds on the plain one and adds what a merge lacks, while checkSummary
 * reads only the counts and the options the scope was judged by.
 */
#include "commands/check_summary.h"

namespace quillo::commands {

CheckCounts countResults(const std::vector<CheckResult>& results) {
    CheckCounts counts;
    counts.entries = results.size();
    for (const CheckResult& result : results) {
        // Every result lands in exactly one of passed and failed, so passed plus failed always
        // equals entries.
        ++(result.passed ? counts.passed : counts.failed);
        if (result.flaky()) ++counts.flaky;
        if (result.control) ++counts.compared;
        // Only a comparison that exists and answers counts, so a compared entry without a
        // comparison is in compared but not in answering.
        if (result.comparison && result.comparison->answers) ++counts.answering;
    }
    return counts;
}

CheckCounts countResults(const std::vector<CheckResult>& results, const ReportScope& scope) {
    CheckCounts counts = countResults(results);
    counts.notChecked = scope.entriesMissing();
    counts.partsMissing = scope.missing.size();
    return counts;
}

std::string checkSummary(const CheckCounts& counts, const ReportScope& scope) {
    const CheckOptions& options = scope.judgedBy;
    // The total adds the entries no one checked: 3 checked entries plus 2 of a missing shard read
    // "x of 5 entries passed".
    std::string summary = std::to_string(counts.passed) + " of " +
                          std::to_string(counts.entries + counts.notChecked) + " entries passed, " +
                          std::to_string(counts.failed) + " failed";
    if (options.retries > 0) summary += ", " + std::to_string(counts.flaky) + " flaky";
    if (options.compare)
        summary += ", " + std::to_string(counts.answering) + " answer the referrer";
    if (counts.partsMissing > 0)
        summary += ", " + std::to_string(counts.notChecked) + " not checked (no report of " +
                   missingShardsInWords(scope) + ")";
    return summary;
}

}  // namespace quillo::commands

#pragma once

// The results of a `quillo check` as a fuzz input gives them, for the report's writers: every
// text of the entries, the records, the hops and the comparisons is the input's.

#include <string>
#include <vector>

#include "commands/check_result.h"
#include "tests/fuzz/record_input.h"

namespace quillo::fuzz {

class CheckResultsInput {
public:
    // `plain`: see RecordInput.
    CheckResultsInput(FuzzInput input, bool plain) : input_(input), read_(input_, plain) {}

    std::vector<commands::CheckResult> results() {
        std::vector<commands::CheckResult> results(input_.number(4));
        for (commands::CheckResult& result : results) result = resultOf();
        return results;
    }

private:
    commands::LoadResult loadOf() {
        commands::LoadResult load;
        load.record = read_.record();
        load.screenshot = commands::textOf(read_.text());
        load.attempts = 1 + static_cast<int>(input_.number(10));
        load.flaky = input_.flag();
        return load;
    }

    commands::CheckResult resultOf() {
        commands::CheckResult result;
        result.entry = {read_.text(), read_.text(), read_.text(), read_.text()};
        result.spoof = loadOf();
        if (input_.flag()) result.control = loadOf();
        result.passed = input_.flag();
        result.failure = read_.text();
        result.seconds = input_.number(60000) / 1000.0;
        if (input_.flag()) {
            commands::Comparison comparison;
            comparison.answers = input_.flag();
            comparison.differences = read_.texts(4);
            comparison.textDiff = read_.texts(4);
            if (input_.flag()) comparison.pixelShare = input_.number(1000) / 1000.0;
            result.comparison = std::move(comparison);
        }
        result.notCompared = read_.text();
        result.diffScreenshot = commands::textOf(read_.text());
        result.screenshotError = read_.text();
        return result;
    }

    FuzzInput input_;
    RecordInput read_;
};

}  // namespace quillo::fuzz

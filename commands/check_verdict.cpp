/*
 * Decides whether one entry passed. checkFailure turns a load's record into the first reason it
 * fails, judge adds the comparison with the control under --compare and marks flaky loads, and
 * flakyLoads puts those marks into words. A failure is always a single reason, checked in a fixed
 * order: no landing, then the status, the referrer, and lost journey parameters.
 */
#include "commands/check_verdict.h"

#include "browse/web_address.h"

namespace quillo::commands {

namespace {

// Why a load gave no page: no page to judge, nor to compare; empty when it landed.
std::string notLanded(const SpoofRecord& record) {
    // An error outranks a timeout, and a missing status counts only when neither was recorded;
    // checkFailure relies on this to read the status afterwards.
    if (record.error) return *record.error;
    if (record.timedOut) return "the load did not end in time";
    if (!record.status) return "no answer from a server";
    return {};
}

// Why `status` is not one the options expect; empty when it is.
std::string statusFailure(unsigned status, const std::vector<CheckOptions::StatusRange>& expected) {
    // With no ranges given, any status under 400 passes: 302 gives an empty string, 404 gives
    // "status 404".
    if (expected.empty()) return status < 400 ? std::string() : "status " + std::to_string(status);
    for (const auto& range : expected)
        if (status >= range.low && status <= range.high) return {};
    std::string words;
    // A one-code range is named by its code, any other by its low code's hundreds: ranges 404..404
    // and 500..599 read "404 or 5xx".
    for (const auto& range : expected)
        words += (words.empty() ? "" : " or ") + (range.low == range.high
                                                      ? std::to_string(range.low)
                                                      : std::to_string(range.low / 100) + "xx");
    return "status " + std::to_string(status) + ", expected " + words;
}

}  // namespace

SpoofRecord failedRecord(std::string error) {
    SpoofRecord record;
    record.error = std::move(error);
    return record;
}

std::string checkFailure(const SpoofRecord& record, const std::string& referrerSent,
                         const CheckOptions& options) {
    // Only a load that landed has a status, so the status check must come after notLanded.
    if (std::string why = notLanded(record); !why.empty()) return why;
    if (std::string why = statusFailure(*record.status, options.expectStatus); !why.empty())
        return why;
    // Anything other than a true referrerMatches fails here.
    if (isWebAddress(referrerSent) && record.referrerMatches != true)
        return "document.referrer differs from the header";
    // When no journey parameters can be read from the record, this check is skipped rather than
    // failed.
    if (options.expectParamsKept)
        if (const std::optional<JourneyParameters> parameters = journeyParametersOf(record))
            if (std::string words = parametersLostOrChanged(*parameters); !words.empty())
                return "the journey " + words;
    return {};
}

void judge(CheckResult& result, const CheckOptions& options) {
    const SpoofRecord& spoof = result.spoof.record;
    result.failure = checkFailure(spoof, result.entry.referrer, options);
    result.parameters = journeyParametersOf(spoof);
    // An entry with a refusal is never compared, and the expectation below does not apply to it.
    if (options.compare && result.entry.refusal.empty()) {
        if (!result.control) {
            result.notCompared = "it was loaded only with the referrer";
        } else if (const std::string why = notLanded(spoof); !why.empty()) {
            result.notCompared = "with the referrer, " + why;
        } else if (const std::string why = notLanded(result.control->record); !why.empty()) {
            result.notCompared = "without the referrer, " + why;
        } else {
            result.comparison =
                compareLoads(spoof, result.spoof.png, result.control->record, result.control->png);
        }
        using Expect = CheckOptions::Expect;
        // The expectation can only add a failure; an entry that already fails keeps its first
        // reason.
        if (options.expect != Expect::Nothing && result.failure.empty()) {
            if (!result.comparison)
                result.failure = "not compared: " + result.notCompared;
            else if (options.expect == Expect::Difference && !result.comparison->answers)
                result.failure = "the page does not answer the referrer";
            else if (options.expect == Expect::Same && result.comparison->answers)
                result.failure = "the page answers the referrer (" +
                                 result.comparison->differences.front() + ")";
        }
    }
    // passed must be set before the loop below, because flaky depends on it.
    result.passed = result.failure.empty();
    // A missing control contributes a null pointer, which the loop skips, so one loop covers both
    // loads.
    for (LoadResult* load : {&result.spoof, result.control ? &*result.control : nullptr})
        if (load)
            load->flaky = result.passed && load->attempts > 1 && notLanded(load->record).empty();
}

std::string flakyLoads(const CheckResult& result) {
    const auto passedOn = [](const char* which, const LoadResult& load) {
        return std::string("the load ") + which + " the referrer passed on load " +
               std::to_string(load.attempts);
    };
    std::string words;
    // When both loads were flaky, the spoof's words come first, joined by "; ".
    if (result.spoof.flaky) words = passedOn("with", result.spoof);
    if (result.control && result.control->flaky)
        words += (words.empty() ? "" : "; ") + passedOn("without", *result.control);
    return words;
}

}  // namespace quillo::commands

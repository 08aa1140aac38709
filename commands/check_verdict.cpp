#include "commands/check_verdict.h"

#include "browse/web_address.h"

namespace quillo::commands {

namespace {

// Why a load gave no page: no page to judge, nor to compare; empty when it landed.
std::string notLanded(const SpoofRecord& record) {
    if (record.error) return *record.error;
    if (record.timedOut) return "the load did not end in time";
    if (!record.status) return "no answer from a server";
    return {};
}

}  // namespace

SpoofRecord failedRecord(std::string error) {
    SpoofRecord record;
    record.error = std::move(error);
    return record;
}

std::string checkFailure(const SpoofRecord& record, const std::string& referrerSent) {
    if (std::string why = notLanded(record); !why.empty()) return why;
    if (*record.status >= 400) return "status " + std::to_string(*record.status);
    if (!isWebAddress(referrerSent)) return {};
    if (record.referrerMatches != true) return "document.referrer differs from the header";
    return {};
}

void judge(CheckResult& checked, const CheckOptions& options) {
    const SpoofRecord& spoof = checked.spoof.record;
    checked.failure = checkFailure(spoof, checked.entry.referrer);
    if (options.compare && checked.entry.refusal.empty()) {
        if (!checked.control) {
            checked.notCompared = "it was loaded only with the referrer";
        } else if (const std::string why = notLanded(spoof); !why.empty()) {
            checked.notCompared = "with the referrer, " + why;
        } else if (const std::string why = notLanded(checked.control->record); !why.empty()) {
            checked.notCompared = "without the referrer, " + why;
        } else {
            checked.comparison = compareLoads(spoof, checked.spoof.png, checked.control->record,
                                              checked.control->png);
        }
        using Expect = CheckOptions::Expect;
        if (options.expect != Expect::Nothing && checked.failure.empty()) {
            if (!checked.comparison)
                checked.failure = "not compared: " + checked.notCompared;
            else if (options.expect == Expect::Difference && !checked.comparison->answers)
                checked.failure = "the page does not answer the referrer";
            else if (options.expect == Expect::Same && checked.comparison->answers)
                checked.failure = "the page answers the referrer (" +
                                  checked.comparison->differences.front() + ")";
        }
    }
    checked.passed = checked.failure.empty();
    for (LoadResult* load : {&checked.spoof, checked.control ? &*checked.control : nullptr})
        if (load)
            load->flaky = checked.passed && load->attempts > 1 && notLanded(load->record).empty();
}

std::string flakyLoads(const CheckResult& checked) {
    const auto passedOn = [](const char* which, const LoadResult& load) {
        return std::string("the load ") + which + " the referrer passed on load " +
               std::to_string(load.attempts);
    };
    std::string words;
    if (checked.spoof.flaky) words = passedOn("with", checked.spoof);
    if (checked.control && checked.control->flaky)
        words += (words.empty() ? "" : "; ") + passedOn("without", *checked.control);
    return words;
}

}  // namespace quillo::commands

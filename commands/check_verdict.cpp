#include "commands/check_verdict.h"

namespace quillo::commands {

SpoofRecord failedRecord(std::string error) {
    SpoofRecord record;
    record.error = std::move(error);
    return record;
}

std::string checkFailure(const SpoofRecord& record, const std::string& referrerSent) {
    if (record.error) return *record.error;
    if (record.timedOut) return "the load did not end in time";
    if (!record.status) return "no answer from a server";
    if (*record.status >= 400) return "status " + std::to_string(*record.status);
    if (!isWebAddress(referrerSent)) return {};
    if (record.referrerMatches != true) return "document.referrer differs from the header";
    return {};
}

}  // namespace quillo::commands

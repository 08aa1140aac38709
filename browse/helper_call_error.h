#pragma once

#include <string>

class QDBusError;

namespace quillo {

// What a failed call to the helper means, for every caller alike.
struct HelperCallFailure {
    // Why, in the user's words: the helper's own message for a request it refused, else that
    // it did not answer (with the bus's reason).
    std::string why;
    // Nobody serves there: no owner of the name, or an owner that went without answering as
    // the call came (`early`: well before the caller's own wait ran out). A helper is to be
    // started then. Never so when the caller's own wait ran out, since that helper may still
    // act on the call.
    bool absent;
};

HelperCallFailure helperCallFailure(const QDBusError& error, bool early);

}  // namespace quillo

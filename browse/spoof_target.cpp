/*
 * Turns an entry's target and referrer into what a spoof sends, so every place a spoof starts
 * prepares them the same way.
 */
#include "browse/spoof_target.h"

#include "browse/referer_value.h"
#include "browse/url_bytes.h"
#include "browse/web_address.h"
#include "urltext/url_rules.h"

namespace quillo {

std::string prepareSpoofTarget(const std::string& target) {
    std::string encoded = encodeHighBytes(
        target, "The target address holds a line break or a NUL character, so it cannot be opened");
    return withAssumedScheme(std::move(encoded));
}

SpoofRequest spoofRequestFor(const std::string& target, const std::string& referrer) {
    return {prepareSpoofTarget(target), refererValue(StripQuery(referrer))};
}

}  // namespace quillo

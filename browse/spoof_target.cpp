#include "browse/spoof_target.h"

#include "browse/referer_value.h"
#include "browse/url_bytes.h"
#include "urltext/url_rules.h"

namespace quillo {
namespace {

constexpr char kAssumedScheme[] = "http://";

// "scheme://..." and the schemes whose addresses have no "//" that a catalogue may name.
bool hasScheme(const std::string& target) {
    return target.find("://") != std::string::npos || target.rfind("about:", 0) == 0 ||
           target.rfind("data:", 0) == 0;
}

}  // namespace

std::string prepareSpoofTarget(const std::string& target) {
    std::string encoded = encodeHighBytes(
        target, "The target address holds a line break or a NUL character, so it cannot be opened");
    if (encoded.empty() || hasScheme(encoded)) return encoded;
    return kAssumedScheme + encoded;
}

SpoofRequest spoofRequestFor(const std::string& target, const std::string& referrer) {
    return {prepareSpoofTarget(target), refererValue(StripQuery(referrer))};
}

}  // namespace quillo

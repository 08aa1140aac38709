// Any bytes as a referrer: its Referer value is refused, or it holds no CR, LF, NUL or byte of
// 128 and above. Any bytes as a target: refused, or free of the same. Any two byte strings as a
// Referer sent and a document.referrer read: the rule that they name each other gives the same
// answer both ways, and every string names itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/quillo_error.h"
#include "browse/referer_value.h"
#include "browse/spoof_record.h"
#include "browse/web_address.h"
#include "browse/spoof_target.h"
#include "urltext/url_rules.h"

namespace {

bool holdsOnlySafeBytes(const std::string& text) {
    for (unsigned char c : text)
        if (c == '\r' || c == '\n' || c == '\0' || c >= 128) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool breaks = bytes.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;

    const std::string cut = quillo::StripQuery(bytes);
    try {
        if (!holdsOnlySafeBytes(quillo::refererValue(cut))) std::abort();
    } catch (const quillo::QuilloError&) {
        if (cut.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) std::abort();
    }
    try {
        if (!holdsOnlySafeBytes(quillo::prepareSpoofTarget(bytes))) std::abort();
    } catch (const quillo::QuilloError&) {
        if (!breaks) std::abort();
    }

    const std::string sent = bytes.substr(0, size / 2), read = bytes.substr(size / 2);
    if (!quillo::referrerNamedBy(sent, sent)) std::abort();
    if (quillo::referrerNamedBy(sent, read) != quillo::referrerNamedBy(read, sent)) std::abort();
    (void)quillo::isWebAddress(bytes);
    return 0;
}

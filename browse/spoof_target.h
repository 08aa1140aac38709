#pragma once

#include <string>

namespace quillo {

// The target as the browser gets it. Bytes of 128 and above are percent-encoded, as in the
// Referer (see url_bytes.h); a target holding CR, LF or NUL raises, so nothing opens. A target
// with no scheme ("www.example.com/page") is taken as an address bar takes it, over http. An
// empty target stays empty: the browser window opens with no page.
std::string prepareSpoofTarget(const std::string& target);

// What a spoof of an entry sends, by the Spoof button's rules wherever a spoof starts (the
// button, `quillo open`, `quillo check`): the prepared target, and the Referer value of the
// referrer cut before its first "?". Raises as prepareSpoofTarget and refererValue do.
struct SpoofRequest {
    std::string target;
    std::string referrer;
};
SpoofRequest spoofRequestFor(const std::string& target, const std::string& referrer);

}  // namespace quillo

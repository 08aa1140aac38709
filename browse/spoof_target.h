#pragma once

#include <string>

namespace quillo {

// The target as the browser gets it. Bytes of 128 and above are percent-encoded, as in the
// Referer (see url_bytes.h); a target holding CR, LF or NUL raises, so nothing opens. A target
// with no scheme ("www.example.com/page") is taken as an address bar takes it, over http. An
// empty target stays empty: the browser window opens with no page.
std::string prepareSpoofTarget(const std::string& target);

}  // namespace quillo

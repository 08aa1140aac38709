#pragma once

#include <string>

namespace quillo {

// The header handed to the browser with a spoof: "Referer: " + value + CR LF, where the value
// is the referrer already cut before its query. Bytes of 128 and above are percent-encoded (%XX),
// so the server receives the referrer's bytes exactly once encoded. A referrer holding CR, LF or
// NUL would smuggle in headers of its own: it raises instead.
std::string buildRefererHeader(const std::string& cutReferrer);

// The value part of a header line built above ("Referer: v\r\n" gives "v").
std::string refererHeaderValue(const std::string& header);

}  // namespace quillo

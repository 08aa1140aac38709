#pragma once

#include <string>

namespace quillo {

// The Referer value handed to the browser with a spoof: the referrer already cut before its
// query, with bytes of 128 and above percent-encoded (%XX), so the server receives the
// referrer's bytes exactly once encoded. A referrer holding CR, LF or NUL would end the header
// early and smuggle in headers of its own: it raises QuilloError instead.
std::string refererValue(const std::string& cutReferrer);

}  // namespace quillo

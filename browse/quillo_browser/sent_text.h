#pragma once

#include <string>
#include <string_view>

#include "browse/quillo_browser/spoof_log.h"

namespace quillo {

// Bytes as a person can read them exactly: printable ASCII as it is, a backslash doubled, and
// every other byte (a control byte, a byte of 128 and above) as \xNN.
std::string escapedBytes(std::string_view bytes);

// What a spoof window's "What was sent" view says, in plain text: each request of the spoof's
// chain (method, address, status, the Referer sent, the answer's Referrer-Policy), then the
// landed page's address and document.referrer, marked when that differs from the Referer
// sent, and a note once the user has gone on from the spoof's page.
std::string sentText(const SpoofLog& log);

}  // namespace quillo

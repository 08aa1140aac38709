#pragma once

#include <string>

#include "browse/hop_text.h"
#include "browse/quillo_browser/spoof_log.h"

namespace quillo {

// How much of each request "What was sent" shows: the lines of hopLines, or those and every
// header it went with (see requestLines).
enum class SentDetail { Summary, EveryHeader };

// What a spoof window's "What was sent" view says, in plain text: each request of the spoof's
// chain, numbered (see hopLines), with its headers when `detail` asks for them, then the landed
// page's address and document.referrer, marked when that differs from the Referer sent, and a
// note once the user has gone on from the spoof's page.
std::string sentText(const SpoofLog& log, SentDetail detail = SentDetail::Summary);

}  // namespace quillo

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browse/header_block.h"

namespace quillo {

// One spoof as the helper acts on it: the target, handed over unchanged, and the header
// lines to send with the target's request.
struct Spoof {
    std::string target;
    std::vector<HeaderLine> headers;
};

// The spoof of a request as it came in: nothing when the header block is not one whole
// Referer line (no other header is ever sent for a caller) or the target holds a line break
// or NUL.
std::optional<Spoof> spoofFrom(const std::string& target, std::string_view headerBlock);

// Opens a new window and starts loading the target there, every request of its redirect chain
// carrying the spoof's headers (see spoof_navigation.h). Later requests of the page (its images,
// the links followed from it) do not carry them. An address that is not HTTP cannot carry
// headers; its window opens all the same. An empty target opens an empty window. Needs GTK to
// be initialised.
void openSpoofWindow(const Spoof& spoof);

}  // namespace quillo

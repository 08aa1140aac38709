#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browse/helper_protocol.h"

namespace quillo {

// One spoof as the helper acts on it: the target, handed over unchanged, and the header
// lines to send with the target's request.
struct Spoof {
    std::string target;
    std::vector<HeaderLine> headers;
};

// Decodes a request as it came in (from the launch socket, or any later source). Returns
// nothing when it is not a well-formed request.
std::optional<Spoof> decodeSpoof(std::string_view bytes);

// Opens a new window and starts loading the target there, every request of its redirect chain
// carrying the spoof's headers (see spoof_navigation.h). Later requests of the page (its images,
// the links followed from it) do not carry them. An address that is not HTTP cannot carry
// headers; its window opens all the same. An empty target opens an empty window. Needs GTK to
// be initialised.
void openSpoofWindow(const Spoof& spoof);

}  // namespace quillo

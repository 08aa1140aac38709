#pragma once

#include <optional>
#include <string>

#include "browse/quillo_browser/spare_views.h"

namespace quillo {

// One spoof as the helper acts on it: the target, handed over unchanged, and the value of the
// Referer to send with the target's request (the one header a spoof adds).
struct Spoof {
    std::string target;
    // The Referer's value; none: the target as an address typed, with no Referer (the control
    // a comparison loads beside the spoof).
    std::optional<std::string> referrer;
};

// The spoof of a request as it came in: nothing when the target or the referrer holds a line
// break or NUL.
std::optional<Spoof> spoofFrom(std::string target, std::optional<std::string> referrer);

// Opens a new window and starts loading the target there, every request of its redirect chain
// carrying the spoof's Referer (see spoof_view.h). Later requests of the page (its images,
// the links followed from it) do not carry them. An address that is not HTTP cannot carry
// headers; its window opens all the same. An empty target opens an empty window. Its view is a
// spare's when there is one. Needs GTK to be initialised.
void openSpoofWindow(const Spoof& spoof, SparePool& spares);

}  // namespace quillo

#pragma once

#include <webkit2/webkit2.h>

namespace quillo {

// A web context of its own for one spoof: its window and the windows its pages open share it,
// and nothing else does, so no cookie, storage or cache of one spoof reaches the next one
// opened in the same helper. The caller owns the returned reference; each web view made with
// it holds one of its own, so the context (and its network process) goes with its last view.
WebKitWebContext* newSpoofContext();

}  // namespace quillo

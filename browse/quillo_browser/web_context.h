#pragma once

#include <webkit2/webkit2.h>

namespace quillo {

// The one web context of the helper, shared by all its windows; made on first use, before
// any web view exists.
WebKitWebContext* browserContext();

}  // namespace quillo

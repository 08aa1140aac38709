#pragma once

#include <webkit2/webkit2.h>

namespace quillo {

// A web view kept ready, unseen, for the next spoof: its own web context (see web_context.h),
// its web process and network process already started, so a spoof that comes in to a running
// helper is not held up while WebKit starts them. It is in no window, so it neither shows nor
// keeps the helper running.

// The ready view if there is one, else a new one; the caller owns the returned reference and
// puts the view in a window. Either way the next spare is prepared once the main loop is idle.
WebKitWebView* takeSpareView();

// Readies a spare, if there is none, once the main loop is idle (a helper started ahead of
// need, before its first spoof).
void prepareSpareView();

// Drops the spare and stops preparing one, as the helper ends.
void dropSpareView();

}  // namespace quillo

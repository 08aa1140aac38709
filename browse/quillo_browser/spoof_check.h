#pragma once

#include <gio/gio.h>

#include <functional>

#include "browse/quillo_browser/spoof_window.h"

namespace quillo {

// The view a check loads its spoof in: this size, in logical pixels, and so its snapshot.
constexpr int kCheckViewWidth = 1024;
constexpr int kCheckViewHeight = 768;

// Told once, when a check ends: its report (an a{sv} as CheckSpoof answers it, see
// helper_bus.h; floating) and the PNG snapshot of the view (lent for the call; empty when none
// could be taken).
using CheckDone = std::function<void(GVariant* report, GBytes* png)>;

// Loads the spoof in a view of its own that is never shown, with the same navigation as a spoof
// window (the headers on every request of its redirect chain, a web context of its own), waits
// until the landed page has loaded, its failure page shows, or `timeoutMs` has passed, reads
// the page's document.referrer and title, takes a snapshot (itself bounded by `timeoutMs`) and
// frees the view. The helper's application is held while a check runs. Needs GTK to be
// initialised.
void checkSpoof(const Spoof& spoof, guint timeoutMs, CheckDone done);

}  // namespace quillo

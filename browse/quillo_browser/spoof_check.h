#pragma once

#include <gio/gio.h>

#include <functional>
#include <set>

#include "browse/quillo_browser/spare_views.h"
#include "browse/quillo_browser/spoof_window.h"

namespace quillo {

// The view a check loads its spoof in: this size, in logical pixels, and so its snapshot.
constexpr int kCheckViewWidth = 1024;
constexpr int kCheckViewHeight = 768;
// How long past its load's wait a check may take before it is ended whatever its page does.
constexpr guint kCheckAnswerGraceMs = 3000;

// Told once, when a check ends: its report (an a{sv} as CheckSpoof answers it, see
// helper_bus.h; floating) and the PNG snapshot of the view (lent for the call). When the page
// gave no picture, the PNG is a grey one of the same size that says why; it is empty only when
// nothing was loaded.
using CheckDone = std::function<void(GVariant* report, GBytes* png)>;

// Loads the spoof in a view of its own that is never shown, with the same navigation as a spoof
// window (the Referer on every request of its redirect chain, a web context of its own), waits
// until the landed page has loaded, its failure page shows, or `timeoutMs` has passed, reads
// the page's document.referrer and title, takes a snapshot, then ends the view's web process
// and frees the view. Only http and https addresses are loaded.
//
// Nothing of the page reaches the screen or the disk: its script dialogs are dismissed, its
// printing, password prompts, permission requests and file choosers refused, its windows never
// made, its downloads cancelled. Whatever the page does (a script that never returns, a process
// that never answers), the check ends `timeoutMs` + kCheckAnswerGraceMs after it began.
//
// The helper's application is held while a check runs. Needs GTK to be initialised.
//
// The helper's application holds the one SpoofChecks, which takes its views from the spares.
class SpoofChecks {
public:
    explicit SpoofChecks(SparePool& spares) : spares_(spares) {}
    SpoofChecks(const SpoofChecks&) = delete;
    SpoofChecks& operator=(const SpoofChecks&) = delete;

    void check(const Spoof& spoof, guint timeoutMs, CheckDone done);

    // Ends every check under way at once, each answered with an error (its connection has
    // closed: nobody is left to read the answers).
    void abandon();

    struct Check;  // one check under way

private:
    SparePool& spares_;
    std::set<Check*> running_;
};

}  // namespace quillo

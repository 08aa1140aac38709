#pragma once

#include <glib.h>

#include <functional>
#include <map>
#include <string>

#include "browse/quillo_browser/check_views.h"
#include "browse/quillo_browser/spare_views.h"
#include "browse/quillo_browser/spoof_window.h"

namespace quillo {

// How long past its load's wait a check may take before it is ended whatever its page does.
constexpr guint kCheckAnswerGraceMs = 3000;
// The longest load wait a check takes (an hour, as the command line's): a longer one is cut.
constexpr guint kMostCheckWaitMs = 3600 * 1000;

// How long a check waits: for its load (its whole journey), and the journey's quiet time.
struct CheckWaits {
    guint loadMs;
    guint settleMs;
    // Every request of the view goes into the report too (see resource_log.h).
    bool resources = false;
};

// Told when a check's page has loaded and it waits out the journey's quiet time.
using CheckSettling = std::function<void()>;

// Told once, when a check ends: its report (an a{sv} as CheckSpoof answers it, see
// record_variant.h; floating) and the PNG snapshot of the view (lent for the call). When the
// page gave no picture, the PNG is a grey one of the same size that says why; it is empty only
// when nothing was loaded.
using CheckDone = std::function<void(GVariant* report, GBytes* png)>;

// The checks under way, each of one caller (a connection to the helper), and how they end.
//
// A check loads the spoof in a view of its own that is never shown, with the same navigation as
// a spoof window (the Referer on every request of its redirect chain, a web context of its own),
// waits until the landed page has been read, its failure page shows, or the wait has passed,
// then takes a snapshot. Only http and https addresses are loaded.
//
// A check is a GTask, its one owner: the task returns once, with the report and the picture,
// and every answer still awaited from the page holds the task, so the check (and the view it
// holds) goes only once its last answer has come, and the view is given back from the main loop
// after that (see view_hold.h): to be kept for a later check when its page ended cleanly, else
// ended (see check_views.h). Whatever the page does (a script that never returns, a process that
// never answers), the check ends the wait + kCheckAnswerGraceMs after it began. When it ends,
// what it still asked of the page is cancelled, and a page that did not end cleanly has its web
// process ended at once, so no script of the page outlives it.
//
// Nothing of the page reaches the screen or the disk: its script dialogs are dismissed, its
// printing, password prompts, permission requests and file choosers refused, its windows never
// made, its downloads cancelled.
//
// The helper's application is held while a check runs. Needs GTK to be initialised. The
// helper's application holds the one SpoofChecks, which takes its views from the spares.
class SpoofChecks {
public:
    explicit SpoofChecks(SparePool& spares) : views_(spares) {}
    ~SpoofChecks() { abandonAll(); }
    SpoofChecks(const SpoofChecks&) = delete;
    SpoofChecks& operator=(const SpoofChecks&) = delete;

    // Starts a check of `spoof` for `caller`, waiting up to waits.loadMs (at most
    // kMostCheckWaitMs) for its journey to settle; `done` is told once, when it ends. Returns
    // false, and starts nothing, when that caller has the most checks under way that one may (see
    // helper_settings.h).
    bool check(const std::string& caller, const Spoof& spoof, CheckWaits waits, CheckDone done,
               CheckSettling settling = {});

    // Ends the checks of `caller` now, each answered with an error: it has gone (its name left
    // the bus, or its connection closed), and nobody is left to read the answers.
    void abandon(const std::string& caller);
    // Ends every check under way, as the helper ends.
    void abandonAll();

    size_t underWay(const std::string& caller) const { return running_.count(caller); }

    class Check;  // one check under way

private:
    friend class Check;
    void ended(Check* check);

    CheckViews views_;
    std::multimap<std::string, Check*> running_;
};

}  // namespace quillo

#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <set>

#include "browse/quillo_browser/spare_views.h"

namespace quillo {

// The views checks load their pages in, each in a window of its own that is never shown, at the
// check's size. A check takes one and gives it back when it ends. A view whose page ended cleanly
// (it settled or failed within its wait, its web process alive) is kept for a later check: it is
// taken to a blank page, which ends the page's document with its scripts and timers, and its
// session's data (cookies, storage, caches) is cleared, so the next page finds nothing of this
// one; a view that does not get there within a bound, or whose page did not end cleanly, is
// ended with its web process. Starting a web process is most of what a new view costs a check.
// The helper's application holds the one CheckViews.
class CheckViews {
public:
    // The most views kept ready.
    static constexpr size_t kMostReady = 16;

    struct Slot {
        GtkWidget* window = nullptr;  // holds the view
        WebKitWebView* view = nullptr;
    };

    explicit CheckViews(SparePool& spares) : spares_(spares) {}
    ~CheckViews() { drop(); }
    CheckViews(const CheckViews&) = delete;
    CheckViews& operator=(const CheckViews&) = delete;

    // A ready view, or a new one; the caller gives it back.
    Slot take();
    // `clean`: the check's page ended cleanly (see above). From the main loop, once no answer of
    // the view's page is awaited any more.
    void giveBack(Slot slot, bool clean);
    // Ends the ready views, as the helper ends.
    void drop();

    struct Blanking;  // a view being taken to a blank page and cleared

private:
    friend struct Blanking;
    void ready(Slot slot);
    static void end(Slot slot);

    SparePool& spares_;
    std::deque<Slot> ready_;
    std::set<Blanking*> blanking_;
};

}  // namespace quillo

#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <set>

#include "browse/quillo_browser/spare_views.h"

namespace quillo {

// The views checks load their pages in, each in a window of its own that is never shown, at the
// check's size. A check takes one and gives it back when it ends. A view whose page ended cleanly
// (it settled or failed within its wait, its web process alive) is kept for a later check: it is
// taken to a blank page, which ends the page's document with its scripts and timers, and its
// session's data (cookies, storage, caches) is cleared, so the next page finds nothing of this
// one; a view that does not get there within a bound, or whose page did not end cleanly, is
// ended with its web process. Starting a web process is most of what a new view costs a check,
// and making a kept one ready about a tenth of it: when a check takes the last ready view, one
// more is started beside it, so that the next check finds one ready. Ready views that no check
// takes for kReadyKeptMs are ended: a helper that checked a while ago keeps no web process for it.
// The helper's application holds the one CheckViews.
class CheckViews {
public:
    // The most views kept ready, and for how long with no check taking one.
    static constexpr size_t kMostReady = 16;
    static constexpr guint kReadyKeptMs = 10000;

    struct Slot {
        GtkWidget* window = nullptr;  // holds the view
        WebKitWebView* view = nullptr;
    };

    explicit CheckViews(SparePool& spares) : spares_(spares) {}
    ~CheckViews() { drop(); }
    CheckViews(const CheckViews&) = delete;
    CheckViews& operator=(const CheckViews&) = delete;

    using Taken = std::function<void(Slot slot)>;
    // Hands `taken` a view, which the caller gives back: a ready one at once; else one being made
    // ready once it is (a web process already started is far sooner than a new one); else a new
    // one at once.
    void take(Taken taken);
    // `clean`: the check's page ended cleanly (see above). From the main loop, once no answer of
    // the view's page is awaited any more.
    void giveBack(Slot slot, bool clean);
    // Ends the ready views, as the helper ends.
    void drop();

    struct Blanking;  // a view being taken to a blank page and cleared

private:
    friend struct Blanking;
    void ready(Slot slot);
    Slot newSlot();
    // Starts one more view, ready once its web process has answered.
    void prepare();
    // From now, ready views are ended once no check has taken one for kReadyKeptMs.
    void keepReadyAWhile();
    static gboolean readyKeptLongEnough(gpointer views);
    size_t beingMadeReady() const { return blanking_.size() + preparing_; }
    static void end(Slot slot);

    SparePool& spares_;
    std::deque<Slot> ready_;
    std::set<Blanking*> blanking_;
    std::deque<Taken> waiting_;  // at most one for each view being made ready
    size_t preparing_ = 0;       // new views whose web process has not answered yet
    guint readyTimer_ = 0;
    bool dropped_ = false;
};

}  // namespace quillo

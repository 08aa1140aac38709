#include "browse/quillo_browser/check_views.h"

#include <memory>

#include "browse/quillo_browser/check_picture.h"

namespace quillo {
namespace {

constexpr char kBlank[] = "about:blank";
// How long a view may take to its blank page and its cleared data before it is ended instead: a
// page whose script spins cannot let it go.
constexpr guint kBlankingMs = 2000;

}  // namespace

struct CheckViews::Blanking {
    CheckViews& views;
    Slot slot;
    guint timeout = 0;
    bool loaded = false;

    // Ends it one way or the other, once.
    void finish(bool kept) {
        g_signal_handlers_disconnect_by_data(slot.view, this);
        if (timeout) g_source_remove(timeout);
        views.blanking_.erase(this);
        CheckViews& of = views;
        const Slot made = slot;
        delete this;
        if (kept) return of.ready(made);
        end(made);
        // One waiting for it gets a new view instead.
        if (of.waiting_.size() > of.beingMadeReady()) {
            const Taken taken = std::move(of.waiting_.front());
            of.waiting_.pop_front();
            taken(of.newSlot());
        }
    }

    static void cleared(GObject* manager, GAsyncResult* result, gpointer data) {
        auto* blanking = static_cast<Blanking*>(data);
        const bool done = webkit_website_data_manager_clear_finish(
            WEBKIT_WEBSITE_DATA_MANAGER(manager), result, nullptr);
        if (!blanking->views.blanking_.count(blanking)) return;
        blanking->finish(done);
    }

    // Handlers, named after the signal they handle.
    static void webViewLoadChanged(WebKitWebView* view, WebKitLoadEvent event, Blanking* blanking) {
        if (event != WEBKIT_LOAD_FINISHED || blanking->loaded ||
            g_strcmp0(webkit_web_view_get_uri(view), kBlank) != 0)
            return;
        blanking->loaded = true;
        webkit_website_data_manager_clear(webkit_web_view_get_website_data_manager(view),
                                          WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, cleared, blanking);
    }
    static void webViewWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                            Blanking* blanking) {
        blanking->finish(false);
    }
    static gboolean timedOut(gpointer data) {
        auto* blanking = static_cast<Blanking*>(data);
        blanking->timeout = 0;
        blanking->finish(false);
        return G_SOURCE_REMOVE;
    }
};

void CheckViews::take(Taken taken) {
    if (!ready_.empty()) {
        const Slot slot = ready_.front();
        ready_.pop_front();
        taken(slot);
    } else if (waiting_.size() < beingMadeReady()) {
        waiting_.push_back(std::move(taken));
    } else {
        taken(newSlot());
    }
    // One more for the next check, beyond those promised.
    if (ready_.size() + beingMadeReady() <= waiting_.size()) prepare();
    keepReadyAWhile();
}

void CheckViews::keepReadyAWhile() {
    if (readyTimer_) g_source_remove(readyTimer_);
    readyTimer_ = g_timeout_add(kReadyKeptMs, readyKeptLongEnough, this);
}

gboolean CheckViews::readyKeptLongEnough(gpointer data) {
    auto* views = static_cast<CheckViews*>(data);
    views->readyTimer_ = 0;
    while (!views->ready_.empty()) {
        end(views->ready_.front());
        views->ready_.pop_front();
    }
    return G_SOURCE_REMOVE;
}

void CheckViews::prepare() {
    if (ready_.size() + beingMadeReady() >= kMostReady) return;
    ++preparing_;
    const Slot slot = newSlot();
    struct Preparing {
        CheckViews& views;
        Slot slot;
    };
    // Running a script starts the view's web process, as a load would, leaving nothing behind.
    webkit_web_view_evaluate_javascript(
        slot.view, "0", -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Preparing> preparing(static_cast<Preparing*>(data));
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) answer =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
            CheckViews& views = preparing->views;
            --views.preparing_;
            if (views.dropped_ || !answer) return end(preparing->slot);
            views.ready(preparing->slot);
        },
        new Preparing{*this, slot});
}

CheckViews::Slot CheckViews::newSlot() {
    Slot slot{gtk_offscreen_window_new(), spares_.take()};
    gtk_window_set_default_size(GTK_WINDOW(slot.window), kCheckViewWidth, kCheckViewHeight);
    gtk_container_add(GTK_CONTAINER(slot.window), GTK_WIDGET(slot.view));
    g_object_unref(slot.view);  // the window holds it
    gtk_widget_show_all(slot.window);
    return slot;
}

void CheckViews::giveBack(Slot slot, bool clean) {
    if (!clean || ready_.size() + blanking_.size() >= kMostReady) return end(slot);
    auto* blanking = new Blanking{*this, slot};
    blanking_.insert(blanking);
    g_signal_connect(slot.view, "load-changed", G_CALLBACK(Blanking::webViewLoadChanged), blanking);
    g_signal_connect(slot.view, "web-process-terminated",
                     G_CALLBACK(Blanking::webViewWebProcessTerminated), blanking);
    blanking->timeout = g_timeout_add(kBlankingMs, Blanking::timedOut, blanking);
    webkit_web_view_load_uri(slot.view, kBlank);
}

void CheckViews::ready(Slot slot) {
    if (waiting_.empty()) {
        ready_.push_back(slot);
        return keepReadyAWhile();
    }
    const Taken taken = std::move(waiting_.front());
    waiting_.pop_front();
    taken(slot);
}

// Its web process goes at once, whatever its scripts are doing; the window and view go with it,
// from the main loop: this may be told inside one of the view's own signals.
void CheckViews::end(Slot slot) {
    webkit_web_view_terminate_web_process(slot.view);
    g_idle_add_once([](gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }, slot.window);
}

void CheckViews::drop() {
    dropped_ = true;
    if (readyTimer_) g_source_remove(readyTimer_);
    readyTimer_ = 0;
    waiting_.clear();
    while (!blanking_.empty()) (*blanking_.begin())->finish(false);
    while (!ready_.empty()) {
        end(ready_.front());
        ready_.pop_front();
    }
}

}  // namespace quillo

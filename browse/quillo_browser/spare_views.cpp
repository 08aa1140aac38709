#include "browse/quillo_browser/spare_views.h"

#include <algorithm>

#include "browse/quillo_browser/view_hold.h"
#include "browse/quillo_browser/web_context.h"

namespace quillo {
namespace {

// Running this script starts the spare's web process, and the web process starts its context's
// network process. Unlike loading a page (about:blank) it leaves no entry in the history the
// spoof's window starts with, so Back never leads to a blank page and history.length stays 1.
constexpr char kStartScript[] = "0";
// Two: with one, the second of spoofs pressed 300 ms apart waits for a web process to start.
constexpr size_t kSpares = 2;
// Spares are prepared after what the main loop has to do for the windows on screen, and one
// at a time: each is started once the one before has its web process, so that they do not
// share the processor with each other or with a spoof's window.
constexpr int kSparePriority = G_PRIORITY_LOW;

}  // namespace

WebKitWebView* newSpoofView(NetworkProcesses network) {
    g_autoptr(WebKitWebContext) context = newSpoofContext(network);
    g_autoptr(WebKitSettings) settings = newSpoofSettings();
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    g_object_ref_sink(view);
    return view;
}

namespace {

void destroyView(WebKitWebView* view) {
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
}

}  // namespace

// The script's answer, or its failure: either way that web process is no longer starting.
// The view was held for the answer (see view_hold.h).
void SparePool::startScriptDone(GObject* view, GAsyncResult* result, gpointer data) {
    auto* pool = static_cast<SparePool*>(data);
    g_autoptr(JSCValue) answer =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    releaseViewLater(WEBKIT_WEB_VIEW(view));
    if (pool->starting_ != WEBKIT_WEB_VIEW(view)) return;
    pool->starting_ = nullptr;
    pool->topUp();
}

// Takes a view out of the spares: it is no longer watched, nor waited for as starting.
void SparePool::leave(std::deque<WebKitWebView*>::iterator spare) {
    WebKitWebView* view = *spare;
    spares_.erase(spare);
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(spareProcessGone), this);
    if (starting_ == view) starting_ = nullptr;
}

// A spare whose web process has gone is no longer ready: it is dropped and replaced. WebKit
// still uses the view after this signal, so it is let go once the main loop is back.
void SparePool::spareProcessGone(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                 SparePool* pool) {
    const auto kept = std::find(pool->spares_.begin(), pool->spares_.end(), view);
    if (kept == pool->spares_.end()) return;
    pool->leave(kept);
    g_idle_add_once([](gpointer data) { destroyView(static_cast<WebKitWebView*>(data)); }, view);
    pool->topUp();
}

// The view a spoof took while its web process was still starting, closed or ended before that
// process answered (the answer never comes then): the next spare waits no longer.
void SparePool::takenViewGone(WebKitWebView* view) {
    if (starting_ != view) return;
    starting_ = nullptr;
    topUp();
}

gboolean SparePool::prepareSpare(gpointer data) {
    auto* pool = static_cast<SparePool*>(data);
    pool->prepareSource_ = 0;
    WebKitWebView* view = pool->newView();
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(spareProcessGone), pool);
    pool->spares_.push_back(view);
    pool->starting_ = view;
    // The view outlives the pool only in a helper that is ending: the answer is not waited for.
    webkit_web_view_evaluate_javascript(holdViewForAnswer(view), kStartScript, -1, nullptr, nullptr,
                                        nullptr, startScriptDone, pool);
    return G_SOURCE_REMOVE;
}

void SparePool::topUp() {
    if (filling_ && spares_.size() < kSpares && !starting_ && !prepareSource_)
        prepareSource_ = g_idle_add_full(kSparePriority, prepareSpare, this, nullptr);
}

WebKitWebView* SparePool::take() {
    if (spares_.empty()) {
        topUp();
        return newView();
    }
    WebKitWebView* view = spares_.front();
    // A spoof that takes the spare still starting (a cold spoof) keeps the next one waiting
    // until that web process has answered, as for a spare: starting both at once shared the
    // processor with the spoof's page.
    const bool wasStarting = starting_ == view;
    leave(spares_.begin());
    if (wasStarting) {
        starting_ = view;
        g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* w, SparePool* pool) {
                             pool->takenViewGone(WEBKIT_WEB_VIEW(w));
                         }),
                         this);
        g_signal_connect(view, "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason,
                                        SparePool* pool) { pool->takenViewGone(v); }),
                         this);
    }
    topUp();
    return view;
}

void SparePool::fill() {
    filling_ = true;
    topUp();
}

void SparePool::drop() {
    filling_ = false;
    if (prepareSource_) g_source_remove(prepareSource_);
    prepareSource_ = 0;
    while (!spares_.empty()) {
        WebKitWebView* view = spares_.front();
        leave(spares_.begin());
        destroyView(view);
    }
}

}  // namespace quillo

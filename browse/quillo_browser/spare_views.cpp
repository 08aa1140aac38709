#include "browse/quillo_browser/spare_views.h"

#include <algorithm>
#include <deque>

#include "browse/quillo_browser/web_context.h"

namespace quillo {
namespace {

// Running this script starts the spare's web process, and the web process starts its context's
// network process. Unlike loading a page (about:blank) it leaves no entry in the history the
// spoof's window starts with, so Back never leads to a blank page and history.length stays 1.
constexpr char kStartScript[] = "0";
// Two: with one, the second of spoofs pressed 300 ms apart waits for a web process to start
// (median of five such spoofs about 3 to 5 times that of two spares, for about 30 MB more).
constexpr size_t kSpares = 2;
// Spares are prepared after what the main loop has to do for the windows on screen, and one
// at a time: each is started once the one before has its web process, so that they do not
// share the processor with each other or with a spoof's window.
constexpr int kSparePriority = G_PRIORITY_LOW;

std::deque<WebKitWebView*> spares;  // the oldest, readiest first
WebKitWebView* starting = nullptr;  // the spare whose web process has not answered yet
guint prepareSource = 0;
bool filling = false;  // see fillSpareViews

void topUp();

WebKitWebView* newSpoofView() {
    WebKitWebContext* context = newSpoofContext();
    WebKitSettings* settings = newSpoofSettings();
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(context);
    g_object_ref_sink(view);
    return view;
}

// The script's answer, or its failure: either way that web process is no longer starting.
void startScriptDone(GObject* view, GAsyncResult*, gpointer) {
    if (starting != WEBKIT_WEB_VIEW(view)) return;
    starting = nullptr;
    topUp();
}

void spareProcessGone(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer);

// Takes a view out of the spares: it is no longer watched, nor waited for as starting.
void leaveSpares(std::deque<WebKitWebView*>::iterator spare) {
    WebKitWebView* view = *spare;
    spares.erase(spare);
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(spareProcessGone),
                                         nullptr);
    if (starting == view) starting = nullptr;
}

void destroyView(WebKitWebView* view) {
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
}

// A spare whose web process has gone is no longer ready: it is dropped and replaced. WebKit
// still uses the view after this signal, so it is let go once the main loop is back.
void spareProcessGone(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
    const auto kept = std::find(spares.begin(), spares.end(), view);
    if (kept == spares.end()) return;
    leaveSpares(kept);
    g_idle_add_once([](gpointer data) { destroyView(static_cast<WebKitWebView*>(data)); }, view);
    topUp();
}

// The view a spoof took while its web process was still starting, closed or ended before that
// process answered (the answer never comes then): the next spare waits no longer.
void takenViewGone(WebKitWebView* view) {
    if (starting != view) return;
    starting = nullptr;
    topUp();
}

gboolean prepareSpare(gpointer) {
    prepareSource = 0;
    WebKitWebView* view = newSpoofView();
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(spareProcessGone), nullptr);
    spares.push_back(view);
    starting = view;
    webkit_web_view_evaluate_javascript(view, kStartScript, -1, nullptr, nullptr, nullptr,
                                        startScriptDone, nullptr);
    return G_SOURCE_REMOVE;
}

void topUp() {
    if (filling && spares.size() < kSpares && !starting && !prepareSource)
        prepareSource = g_idle_add_full(kSparePriority, prepareSpare, nullptr, nullptr);
}

}  // namespace

WebKitWebView* takeSpareView() {
    if (spares.empty()) {
        topUp();
        return newSpoofView();
    }
    WebKitWebView* view = spares.front();
    // A spoof that takes the spare still starting (a cold spoof) keeps the next one waiting
    // until that web process has answered, as for a spare: starting both at once shared the
    // processor with the spoof's page (a cold spoof's median 2 to 4 % slower).
    const bool wasStarting = starting == view;
    leaveSpares(spares.begin());
    if (wasStarting) {
        starting = view;
        g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                             takenViewGone(WEBKIT_WEB_VIEW(w));
                         }),
                         nullptr);
        g_signal_connect(view, "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason,
                                        gpointer) { takenViewGone(v); }),
                         nullptr);
    }
    topUp();
    return view;
}

void fillSpareViews() {
    filling = true;
    topUp();
}

void dropSpareViews() {
    filling = false;
    if (prepareSource) g_source_remove(prepareSource);
    prepareSource = 0;
    while (!spares.empty()) {
        WebKitWebView* view = spares.front();
        leaveSpares(spares.begin());
        destroyView(view);
    }
}

}  // namespace quillo

#include "browse/quillo_browser/spare_view.h"

#include "browse/quillo_browser/web_context.h"

namespace quillo {
namespace {

// Running this script starts the spare's web process, and the web process starts its context's
// network process. Unlike loading a page (about:blank) it leaves no entry in the history the
// spoof's window starts with, so Back never leads to a blank page and history.length stays 1.
constexpr char kStartScript[] = "0";
// The spare is prepared after what the main loop has to do for the windows on screen.
constexpr int kSparePriority = G_PRIORITY_LOW;

WebKitWebView* spare = nullptr;
guint prepareSource = 0;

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

gboolean prepareSpare(gpointer) {
    prepareSource = 0;
    spare = newSpoofView();
    webkit_web_view_evaluate_javascript(spare, kStartScript, -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    return G_SOURCE_REMOVE;
}

}  // namespace

WebKitWebView* takeSpareView() {
    WebKitWebView* view = spare ? spare : newSpoofView();
    spare = nullptr;
    prepareSpareView();
    return view;
}

void prepareSpareView() {
    if (!spare && !prepareSource)
        prepareSource = g_idle_add_full(kSparePriority, prepareSpare, nullptr, nullptr);
}

void dropSpareView() {
    if (prepareSource) g_source_remove(prepareSource);
    prepareSource = 0;
    if (spare) {
        gtk_widget_destroy(GTK_WIDGET(spare));
        g_object_unref(spare);
    }
    spare = nullptr;
}

}  // namespace quillo

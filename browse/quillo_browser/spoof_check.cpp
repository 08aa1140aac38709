#include "browse/quillo_browser/spoof_check.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "browse/quillo_browser/error_page.h"
#include "browse/quillo_browser/spare_views.h"
#include "browse/quillo_browser/spoof_navigation.h"
#include "browse/quillo_browser/view_state.h"

namespace quillo {
namespace {

constexpr char kEmptyTarget[] = "There is no address to load.";
constexpr char kProcessEnded[] = "The process that showed the page has ended.";

struct Check {
    GtkWidget* window;  // never shown on a screen
    WebKitWebView* view;
    guint timeoutMs;
    CheckDone done;
    guint timer = 0;
    bool timedOut = false;
    GCancellable* snapshotCancel = nullptr;
};

// Report values are D-Bus strings, which must be UTF-8: a byte that is not is replaced.
GVariant* text(const std::string& value) {
    char* valid = g_utf8_make_valid(value.data(), static_cast<gssize>(value.size()));
    GVariant* variant = g_variant_new_string(valid);
    g_free(valid);
    return variant;
}

GVariant* bytes(const std::string& value) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), 1);
}

void add(GVariantBuilder& builder, const char* key, GVariant* value) {
    g_variant_builder_add(&builder, "{sv}", key, value);
}

GVariant* hopReport(const SpoofHop& hop) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    add(builder, "method", text(hop.method));
    add(builder, "address", text(hop.address));
    if (hop.status) add(builder, "status", g_variant_new_uint32(*hop.status));
    if (hop.referer) add(builder, "referer", bytes(*hop.referer));
    if (hop.referrerPolicy) add(builder, "referrer_policy", text(*hop.referrerPolicy));
    return g_variant_builder_end(&builder);
}

GVariant* report(const SpoofLog& log, bool timedOut) {
    GVariantBuilder hops;
    g_variant_builder_init(&hops, G_VARIANT_TYPE("aa{sv}"));
    for (const SpoofHop& hop : log.hops) g_variant_builder_add_value(&hops, hopReport(hop));
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    add(builder, "hops", g_variant_builder_end(&hops));
    if (log.landedAddress) add(builder, "final_address", text(*log.landedAddress));
    if (log.landedStatus) add(builder, "status", g_variant_new_uint32(*log.landedStatus));
    if (log.documentReferrer) add(builder, "document_referrer", text(*log.documentReferrer));
    if (log.title) add(builder, "title", text(*log.title));
    if (log.error) add(builder, "error", text(*log.error));
    if (timedOut) add(builder, "timed_out", g_variant_new_boolean(TRUE));
    return g_variant_builder_end(&builder);
}

void release() {
    if (GApplication* application = g_application_get_default()) g_application_release(application);
}

void finish(Check* check, GBytes* png) {
    if (check->timer) g_source_remove(check->timer);
    SpoofLog& log = viewStateOf(check->view).log;
    log.changed = nullptr;
    GVariant* answer = report(log, check->timedOut);
    g_signal_handlers_disconnect_by_data(check->view, check);
    gtk_widget_destroy(check->window);
    g_clear_object(&check->snapshotCancel);
    check->done(answer, png);
    g_bytes_unref(png);
    delete check;
    release();
}

cairo_status_t appendPng(void* png, const unsigned char* data, unsigned int length) {
    g_byte_array_append(static_cast<GByteArray*>(png), data, length);
    return CAIRO_STATUS_SUCCESS;
}

void snapshotTaken(GObject* view, GAsyncResult* result, gpointer data) {
    cairo_surface_t* surface =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    GByteArray* png = g_byte_array_new();
    if (surface &&
        cairo_surface_write_to_png_stream(surface, appendPng, png) != CAIRO_STATUS_SUCCESS)
        g_byte_array_set_size(png, 0);
    if (surface) cairo_surface_destroy(surface);
    finish(static_cast<Check*>(data), g_byte_array_free_to_bytes(png));
}

gboolean snapshotTimeout(gpointer data) {
    auto* check = static_cast<Check*>(data);
    check->timer = 0;
    g_cancellable_cancel(check->snapshotCancel);
    return G_SOURCE_REMOVE;
}

// The last step: whatever the view shows now. Later changes of the log are not waited for.
void takeSnapshot(Check* check) {
    if (check->snapshotCancel) return;
    viewStateOf(check->view).log.changed = nullptr;
    if (check->timer) g_source_remove(check->timer);
    check->snapshotCancel = g_cancellable_new();
    check->timer = g_timeout_add(check->timeoutMs, snapshotTimeout, check);
    webkit_web_view_get_snapshot(check->view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, check->snapshotCancel, snapshotTaken,
                                 check);
}

gboolean loadTimeout(gpointer data) {
    auto* check = static_cast<Check*>(data);
    check->timer = 0;
    check->timedOut = true;
    takeSnapshot(check);
    return G_SOURCE_REMOVE;
}

// Handlers, named after the signal they handle.

void webViewWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                 Check* check) {
    logFailure(viewStateOf(view).log, kProcessEnded);
    // Nothing is left to draw; the snapshot's failure ends the check.
    takeSnapshot(check);
}

}  // namespace

void checkSpoof(const Spoof& spoof, guint timeoutMs, CheckDone done) {
    if (spoof.target.empty()) {
        SpoofLog nothing;
        nothing.error = kEmptyTarget;
        GBytes* none = g_bytes_new(nullptr, 0);
        done(report(nothing, false), none);
        g_bytes_unref(none);
        return;
    }
    if (GApplication* application = g_application_get_default()) g_application_hold(application);
    auto* check =
        new Check{gtk_offscreen_window_new(), takeSpareView(), timeoutMs, std::move(done)};
    gtk_window_set_default_size(GTK_WINDOW(check->window), kCheckViewWidth, kCheckViewHeight);
    gtk_container_add(GTK_CONTAINER(check->window), GTK_WIDGET(check->view));
    g_object_unref(check->view);  // the window holds it
    gtk_widget_show_all(check->window);
    showErrorPagesIn(check->view);
    g_signal_connect(check->view, "web-process-terminated", G_CALLBACK(webViewWebProcessTerminated),
                     check);
    viewStateOf(check->view).log.changed = [check] {
        if (viewStateOf(check->view).log.done()) takeSnapshot(check);
    };
    check->timer = g_timeout_add(timeoutMs, loadTimeout, check);
    startSpoofNavigation(check->view, spoof.target, spoof.headers);
}

}  // namespace quillo

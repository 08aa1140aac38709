#include "browse/quillo_browser/spoof_check.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "browse/quillo_browser/downloads.h"
#include "browse/quillo_browser/spare_views.h"
#include "browse/quillo_browser/spoof_view.h"
#include "browse/web_address.h"

namespace quillo {
namespace {

constexpr char kEmptyTarget[] = "There is no address to load.";
constexpr char kNotWeb[] = "Only http and https addresses are checked.";
constexpr char kProcessEnded[] = "The process that showed the page has ended.";
constexpr char kDownload[] = "The address is a download, which is not saved.";
constexpr char kNoAnswer[] = "The page did not answer in time.";
constexpr char kNoPicture[] = "No picture could be taken of the page.";
constexpr char kAbandoned[] = "The check was abandoned: Quillo has gone.";

using Check = SpoofChecks::Check;

}  // namespace

struct SpoofChecks::Check {
    std::set<Check*>& running;  // the checks under way, this one among them until it ends
    GtkWidget* window;          // never shown on a screen
    WebKitWebView* view;
    SpoofView& spoof;
    guint timeoutMs;
    CheckDone done;
    guint loadTimer = 0;
    guint deadline = 0;
    bool timedOut = false;
    // Running, then finishing (its view and page going, which may answer the snapshot at once),
    // then finished: answered, kept only for a snapshot whose answer is still to come.
    enum class Stage { Running, Finishing, Finished } stage = Stage::Running;
    bool snapshotPending = false;
    GCancellable* snapshotCancel = nullptr;
};

namespace {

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
    namespace key = record_key;
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    add(builder, key::kMethod, text(hop.method));
    add(builder, key::kAddress, text(hop.address));
    if (hop.status) add(builder, key::kStatus, g_variant_new_uint32(*hop.status));
    if (hop.referer) add(builder, key::kReferer, bytes(*hop.referer));
    if (hop.fetchSite) add(builder, key::kFetchSite, text(*hop.fetchSite));
    if (hop.referrerPolicy) add(builder, key::kReferrerPolicy, text(*hop.referrerPolicy));
    return g_variant_builder_end(&builder);
}

// The record as CheckSpoof answers it (see org.quillo.Browser1.xml).
GVariant* report(const SpoofRecord& record) {
    namespace key = record_key;
    GVariantBuilder hops;
    g_variant_builder_init(&hops, G_VARIANT_TYPE("aa{sv}"));
    for (const SpoofHop& hop : record.hops) g_variant_builder_add_value(&hops, hopReport(hop));
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    add(builder, key::kHops, g_variant_builder_end(&hops));
    if (record.finalAddress) add(builder, key::kFinalAddress, text(*record.finalAddress));
    if (record.status) add(builder, key::kStatus, g_variant_new_uint32(*record.status));
    if (record.documentReferrer)
        add(builder, key::kDocumentReferrer, text(*record.documentReferrer));
    if (record.referrerMatches)
        add(builder, key::kReferrerMatches, g_variant_new_boolean(*record.referrerMatches));
    if (record.title) add(builder, key::kTitle, text(*record.title));
    if (record.visibleText) add(builder, key::kVisibleText, text(*record.visibleText));
    if (record.cookieNames) {
        GVariantBuilder names;
        g_variant_builder_init(&names, G_VARIANT_TYPE_STRING_ARRAY);
        for (const std::string& name : *record.cookieNames)
            g_variant_builder_add_value(&names, text(name));
        add(builder, key::kCookieNames, g_variant_builder_end(&names));
    }
    if (record.error) add(builder, key::kError, text(*record.error));
    if (record.timedOut) add(builder, key::kTimedOut, g_variant_new_boolean(TRUE));
    return g_variant_builder_end(&builder);
}

// The answer without a view: nothing was loaded.
void answerUnloaded(const CheckDone& done, const char* why) {
    SpoofRecord nothing;
    nothing.error = why;
    GBytes* none = g_bytes_new(nullptr, 0);
    done(report(nothing), none);
    g_bytes_unref(none);
}

cairo_status_t appendPng(void* png, const unsigned char* data, unsigned int length) {
    g_byte_array_append(static_cast<GByteArray*>(png), data, length);
    return CAIRO_STATUS_SUCCESS;
}

GBytes* pngOf(cairo_surface_t* surface) {
    GByteArray* png = g_byte_array_new();
    if (cairo_surface_write_to_png_stream(surface, appendPng, png) != CAIRO_STATUS_SUCCESS)
        g_byte_array_set_size(png, 0);
    return g_byte_array_free_to_bytes(png);
}

// The picture of an entry whose page gave none: the view's size, grey, saying why.
GBytes* placeholderPng(const std::string& why) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCheckViewWidth, kCheckViewHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 24);
    cairo_move_to(cr, 40, kCheckViewHeight / 2.0);
    cairo_show_text(cr, why.c_str());
    cairo_destroy(cr);
    GBytes* png = pngOf(surface);
    cairo_surface_destroy(surface);
    return png;
}

void release() {
    if (GApplication* application = g_application_get_default()) g_application_release(application);
}

// Answers the check, and ends its page: its web process goes at once, whatever its scripts
// are doing (a page that spins would otherwise keep a processor busy after the check).
void finish(Check* check, GBytes* png) {
    check->stage = Check::Stage::Finishing;
    check->running.erase(check);
    if (check->loadTimer) g_source_remove(check->loadTimer);
    if (check->deadline) g_source_remove(check->deadline);
    SpoofLog& log = check->spoof.log();
    log.changed = nullptr;
    log.timedOut = check->timedOut;
    GVariant* answer = report(log);
    g_signal_handlers_disconnect_by_data(check->view, check);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_context(check->view), check);
    webkit_web_view_terminate_web_process(check->view);
    gtk_widget_destroy(check->window);
    if (check->snapshotPending) g_cancellable_cancel(check->snapshotCancel);
    check->done(answer, png);
    g_bytes_unref(png);
    check->stage = Check::Stage::Finished;
    if (!check->snapshotPending) {
        g_clear_object(&check->snapshotCancel);
        delete check;
    }
    release();
}

// Ends the check now, with what the log holds and a picture that says why there is none.
void giveUp(Check* check, const char* why) {
    SpoofLog& log = check->spoof.log();
    if (!log.error && !log.done()) log.error = why;
    finish(check, placeholderPng(log.error.value_or(why)));
}

void snapshotTaken(GObject* view, GAsyncResult* result, gpointer data) {
    auto* check = static_cast<Check*>(data);
    cairo_surface_t* surface =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    check->snapshotPending = false;
    if (check->stage != Check::Stage::Running) {
        if (surface) cairo_surface_destroy(surface);
        // Inside finish, which frees the check once done.
        if (check->stage == Check::Stage::Finishing) return;
        g_clear_object(&check->snapshotCancel);
        delete check;
        return;
    }
    GBytes* png = surface ? pngOf(surface) : nullptr;
    if (surface) cairo_surface_destroy(surface);
    if (!png || g_bytes_get_size(png) == 0) {
        if (png) g_bytes_unref(png);
        const SpoofLog& log = check->spoof.log();
        png = placeholderPng(log.error.value_or(kNoPicture));
    }
    finish(check, png);
}

// The last step: whatever the view shows now. Later changes of the log are not waited for.
void takeSnapshot(Check* check) {
    if (check->snapshotCancel) return;
    check->spoof.log().changed = nullptr;
    if (check->loadTimer) g_source_remove(check->loadTimer);
    check->loadTimer = 0;
    check->snapshotCancel = g_cancellable_new();
    check->snapshotPending = true;
    webkit_web_view_get_snapshot(check->view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, check->snapshotCancel, snapshotTaken,
                                 check);
}

gboolean loadTimeout(gpointer data) {
    auto* check = static_cast<Check*>(data);
    check->loadTimer = 0;
    check->timedOut = true;
    takeSnapshot(check);
    return G_SOURCE_REMOVE;
}

// The hard limit: the page has not let the check end (its script spins, or its process does
// not answer the snapshot).
gboolean deadlinePassed(gpointer data) {
    auto* check = static_cast<Check*>(data);
    check->deadline = 0;
    check->timedOut = true;
    giveUp(check, kNoAnswer);
    return G_SOURCE_REMOVE;
}

// Handlers, named after the signal they handle.

void webViewWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, Check* check) {
    logFailure(check->spoof.log(), kProcessEnded);
    // Nothing is left to draw; the snapshot's failure ends the check.
    takeSnapshot(check);
}

// No one is there to answer a dialog, so none is shown: alert, confirm and prompt are
// dismissed (confirm and beforeunload answered "no", prompt with nothing).
gboolean webViewScriptDialog(WebKitWebView*, WebKitScriptDialog*, Check*) { return TRUE; }

// Printing would open GTK's print dialog on the screen, and wait for it.
gboolean webViewPrint(WebKitWebView*, WebKitPrintOperation*, Check*) { return TRUE; }

// A page that asks for a password gets none: its load ends with the server's answer.
gboolean webViewAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, Check*) {
    webkit_authentication_request_cancel(request);
    return TRUE;
}

gboolean webViewPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, Check*) {
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean webViewRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, Check*) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
}

// The download itself is refused by the view's context (see downloads.h); a spoof whose
// address is one ends there.
void webContextDownloadStarted(WebKitWebContext*, WebKitDownload* download, Check* check) {
    if (webkit_download_get_web_view(download) != check->view) return;
    SpoofLog& log = check->spoof.log();
    if (log.stage != SpoofLog::Stage::Loading) return;
    logFailure(log, kDownload);
    takeSnapshot(check);
}

}  // namespace

void SpoofChecks::check(const Spoof& spoof, guint timeoutMs, CheckDone done) {
    if (spoof.target.empty()) return answerUnloaded(done, kEmptyTarget);
    // A check's report and picture may be handed on: a local file or another program's
    // address has no place in them.
    if (!isWebAddress(spoof.target)) return answerUnloaded(done, kNotWeb);
    if (GApplication* application = g_application_get_default()) g_application_hold(application);
    WebKitWebView* view = spares_.take();
    auto* check = new Check{running_,  gtk_offscreen_window_new(),
                            view,      SpoofView::attach(view),
                            timeoutMs, std::move(done)};
    running_.insert(check);
    gtk_window_set_default_size(GTK_WINDOW(check->window), kCheckViewWidth, kCheckViewHeight);
    gtk_container_add(GTK_CONTAINER(check->window), GTK_WIDGET(check->view));
    g_object_unref(check->view);  // the window holds it
    gtk_widget_show_all(check->window);
    const struct {
        const char* signal;
        GCallback handler;
    } handlers[] = {
        {"web-process-terminated", G_CALLBACK(webViewWebProcessTerminated)},
        {"script-dialog", G_CALLBACK(webViewScriptDialog)},
        {"print", G_CALLBACK(webViewPrint)},
        {"authenticate", G_CALLBACK(webViewAuthenticate)},
        {"permission-request", G_CALLBACK(webViewPermissionRequest)},
        {"run-file-chooser", G_CALLBACK(webViewRunFileChooser)},
    };
    for (const auto& h : handlers) g_signal_connect(check->view, h.signal, h.handler, check);
    g_signal_connect(webkit_web_view_get_context(check->view), "download-started",
                     G_CALLBACK(webContextDownloadStarted), check);
    check->spoof.log().changed = [check] {
        if (check->spoof.log().done()) takeSnapshot(check);
    };
    check->loadTimer = g_timeout_add(timeoutMs, loadTimeout, check);
    check->deadline = g_timeout_add(timeoutMs + kCheckAnswerGraceMs, deadlinePassed, check);
    check->spoof.startSpoof(spoof.target, spoof.referrer);
}

void SpoofChecks::abandon() {
    while (!running_.empty()) giveUp(*running_.begin(), kAbandoned);
}

}  // namespace quillo

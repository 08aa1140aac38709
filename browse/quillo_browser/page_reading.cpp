/*
 * Reads a view's page and cookies asynchronously for the spoof record. Each public reader starts a
 * WebKit async call, either a script evaluation in the kScriptWorld world or the cookie manager,
 * and passes it a heap Reading that holds the view and the cancellable and carries the caller's
 * callback. The completion callback takes that Reading back into a unique_ptr, so it is freed on
 * every path. It calls the callback only if the cancellable was not cancelled. Texts are sliced
 * inside the page and then cut again by cappedText to the record's byte limits.
 */
#include "browse/quillo_browser/page_reading.h"

#include <algorithm>
#include <memory>

#include "browse/quillo_browser/view_hold.h"
#include "browse/spoof_record.h"

namespace quillo {
namespace {

// World name passed with every evaluation; all reads share this one world.
constexpr char kScriptWorld[] = "quillo-spoof-log";

// `text`, sliced in the page to one code unit more than the record keeps in bytes (a code unit
// is at least one byte of UTF-8): the record can still tell that it was cut.
std::string sliced(const char* text, size_t limit) {
    // For a limit of 100, sliced("document.title", 100) gives "(document.title).slice(0, 101)".
    return "(" + std::string(text) + ").slice(0, " + std::to_string(limit + 1) + ")";
}

std::string loadedPageScript() {
    // Builds a four-element array literal; its order is the index order readLoadedPage reads (0
    // referrer, 1 title, 2 text, 3 refresh), so the two must change together.
    return "[" + sliced("document.referrer", kAddressLimit) + ", " +
           sliced("document.title", kTitleLimit) + ", " +
           sliced("document.body ? document.body.innerText : ''", kVisibleTextLimit) + ", " +
           sliced("(document.querySelector('meta[http-equiv=\"refresh\" i]') || {}).content || ''",
                  kHeaderValueLimit) +
           "]";
}

// A missing index or a non-string element gives nullopt, not a converted value.
std::optional<std::string> stringAt(JSCValue* array, guint index, size_t limit) {
    g_autoptr(JSCValue) item = jsc_value_object_get_property_at_index(array, index);
    if (!jsc_value_is_string(item)) return std::nullopt;
    g_autofree char* bytes = jsc_value_to_string(item);
    return cappedText(bytes, limit);
}

// A read under way: the view, held until its answer has come, the cancellable, and what to do
// with the answer.
template <typename Answer>
struct Reading {
    // Takes its own reference on the cancellable and a hold on the view, and the destructor drops
    // both, so each Reading must be deleted exactly once, as the completion callbacks do.
    Reading(WebKitWebView* held, GCancellable* work, std::function<void(Answer)> told)
        : view(holdViewForAnswer(held)),
          cancellable(G_CANCELLABLE(g_object_ref(work))),
          then(std::move(told)) {}
    ~Reading() {
        g_object_unref(cancellable);
        releaseViewLater(view);
    }
    // Not copyable: a copy would release the view and unref the cancellable twice.
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    WebKitWebView* view;
    GCancellable* cancellable;
    std::function<void(Answer)> then;
};

// Runs `script` in the helper's own world, and hands its answer to `read` (empty when the script
// failed).
void evaluate(WebKitWebView* view, const std::string& script, GCancellable* cancellable,
              std::function<void(JSCValue*)> read) {
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, kScriptWorld, nullptr, cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Reclaims the Reading made below; it is freed when this lambda returns, so the view
            // stays held until after `then` has run.
            std::unique_ptr<Reading<JSCValue*>> reading(static_cast<Reading<JSCValue*>*>(data));
            g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(
                WEBKIT_WEB_VIEW(source), result, nullptr);
            // A failed evaluation gives a null value (its GError is dropped), and `then` is still
            // called with it unless cancelled.
            if (!g_cancellable_is_cancelled(reading->cancellable)) reading->then(value);
        },
        new Reading<JSCValue*>(view, cancellable, std::move(read)));
}

}  // namespace

void readDocumentReferrer(WebKitWebView* view, GCancellable* cancellable,
                          std::function<void(std::optional<std::string>)> then) {
    // Only the referrer is sliced here, so the answer is a bare string, not an array.
    evaluate(view, sliced("document.referrer", kAddressLimit), cancellable,
             [then = std::move(then)](JSCValue* value) {
                 std::optional<std::string> referrer;
                 // A failed or non-string answer leaves referrer unset; the callback is still
                 // called.
                 if (value && jsc_value_is_string(value)) {
                     g_autofree char* bytes = jsc_value_to_string(value);
                     referrer = cappedText(bytes, kAddressLimit);
                 }
                 then(std::move(referrer));
             });
}

void readLoadedPage(WebKitWebView* view, GCancellable* cancellable,
                    std::function<void(PageRead)> then) {
    evaluate(view, loadedPageScript(), cancellable, [then = std::move(then)](JSCValue* value) {
        PageRead read;
        // Any answer other than an array leaves every field unset.
        if (value && jsc_value_is_array(value)) {
            read.documentReferrer = stringAt(value, 0, kAddressLimit);
            read.title = stringAt(value, 1, kTitleLimit);
            read.visibleText = stringAt(value, 2, kVisibleTextLimit);
            read.refresh = stringAt(value, 3, kHeaderValueLimit);
            // A page with no refresh meta yields '' from the script, which is reported as absent.
            if (read.refresh && read.refresh->empty()) read.refresh.reset();
        }
        then(std::move(read));
    });
}

void readCookieNames(WebKitWebView* view, GCancellable* cancellable,
                     std::function<void(std::vector<std::string>)> then) {
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(
        webkit_web_view_get_website_data_manager(view));
    using Names = std::vector<std::string>;
    webkit_cookie_manager_get_all_cookies(
        cookies, cancellable,
        [](GObject* manager, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Reading<Names>> reading(static_cast<Reading<Names>*>(data));
            g_autolist(SoupCookie) all = webkit_cookie_manager_get_all_cookies_finish(
                WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
            // On cancellation it returns before reading names, so `then` is not called; g_autolist
            // still frees the cookies.
            if (g_cancellable_is_cancelled(reading->cancellable)) return;
            Names names;
            for (GList* each = all; each; each = each->next)
                names.push_back(soup_cookie_get_name(static_cast<SoupCookie*>(each->data)));
            // Sorted before capping, so cappedCookieNames gets names in order whatever order the
            // manager returned; duplicate names are kept.
            std::sort(names.begin(), names.end());
            reading->then(cappedCookieNames(std::move(names)));
        },
        new Reading<Names>(view, cancellable, std::move(then)));
}

}  // namespace quillo

#include "browse/quillo_browser/spoof_log.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "browse/http_names.h"
#include "browse/quillo_browser/view_hold.h"

namespace quillo {
namespace {

// Read once the landed page has loaded, in a script world of the helper's own: a page's script
// that redefines document.referrer (or title) in its own world changes nothing there. Each text
// is sliced in the page to one code unit more than the record keeps in bytes (a code unit is at
// least one byte of UTF-8), so that a page's endless title is never carried over whole, and the
// record can still tell that it was cut.
std::string pageScript() {
    const auto sliced = [](const char* text, size_t limit) {
        return "(" + std::string(text) + ").slice(0, " + std::to_string(limit + 1) + ")";
    };
    return "[" + sliced("document.referrer", kAddressLimit) + ", " +
           sliced("document.title", kTitleLimit) + ", " +
           sliced("document.body ? document.body.innerText : ''", kVisibleTextLimit) + "]";
}
constexpr char kScriptWorld[] = "quillo-spoof-log";

void logLanding(WebKitWebView* view, SpoofLog& log) {
    log.stage = SpoofLog::Stage::Landed;
    if (const char* uri = webkit_web_view_get_uri(view))
        log.finalAddress = cappedText(uri, kAddressLimit);
    WebKitWebResource* page = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = page ? webkit_web_resource_get_response(page) : nullptr;
    if (!response || log.hops.empty()) return;
    SpoofHop& last = log.hops.back();
    if (const guint status = webkit_uri_response_get_status_code(response)) {
        last.status = status;
        log.status = status;
    }
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (const char* policy =
            headers ? soup_message_headers_get_list(headers, kReferrerPolicyHeader) : nullptr)
        last.referrerPolicy = cappedText(policy, kHeaderValueLimit);
}

std::optional<std::string> stringAt(JSCValue* array, guint index, size_t limit) {
    g_autoptr(JSCValue) item = jsc_value_object_get_property_at_index(array, index);
    if (!jsc_value_is_string(item)) return std::nullopt;
    g_autofree char* bytes = jsc_value_to_string(item);
    return cappedText(bytes, limit);
}

// A read of the landed page under way: the view, held until its answer has come (see
// view_hold.h), its log, and the cancellable of the view's page.
struct PageReading {
    WebKitWebView* view;
    SpoofLog& log;
    GCancellable* cancellable;

    ~PageReading() {
        g_object_unref(cancellable);
        releaseViewLater(view);
    }
};

// The cookies' answer ends the log, whatever it is.
void cookiesRead(GObject* manager, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PageReading> reading(static_cast<PageReading*>(data));
    SpoofLog& log = reading->log;
    g_autolist(SoupCookie) cookies = webkit_cookie_manager_get_all_cookies_finish(
        WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
    if (!g_cancellable_is_cancelled(reading->cancellable) && log.stage == SpoofLog::Stage::Landed) {
        std::vector<std::string> names;
        for (GList* each = cookies; each; each = each->next)
            names.push_back(soup_cookie_get_name(static_cast<SoupCookie*>(each->data)));
        std::sort(names.begin(), names.end());
        log.cookieNames = cappedCookieNames(std::move(names));
        log.stage = SpoofLog::Stage::Done;
        log.watchers.tell();
    }
}

// The page's answer; then the names of the cookies the page's session holds (its own, as each
// view's is).
void pageRead(GObject* object, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PageReading> reading(static_cast<PageReading*>(data));
    g_autoptr(JSCValue) value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
    SpoofLog& log = reading->log;
    if (g_cancellable_is_cancelled(reading->cancellable) || log.stage != SpoofLog::Stage::Landed)
        return;
    if (value && jsc_value_is_array(value)) {
        log.documentReferrer = stringAt(value, 0, kAddressLimit);
        log.title = stringAt(value, 1, kTitleLimit);
        log.visibleText = stringAt(value, 2, kVisibleTextLimit);
        if (log.documentReferrer && !log.hops.empty())
            log.referrerMatches =
                referrerNamedBy(log.hops.back().referer.value_or(""), *log.documentReferrer);
    }
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(
        webkit_web_view_get_website_data_manager(reading->view));
    GCancellable* cancellable = reading->cancellable;
    webkit_cookie_manager_get_all_cookies(cookies, cancellable, cookiesRead, reading.release());
}

void readPage(WebKitWebView* view, SpoofLog& log, GCancellable* cancellable) {
    const std::string script = pageScript();
    auto* reading =
        new PageReading{holdViewForAnswer(view), log, G_CANCELLABLE(g_object_ref(cancellable))};
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, kScriptWorld, nullptr,
                                        cancellable, pageRead, reading);
}

}  // namespace

LogWatchers::Id LogWatchers::add(std::function<void()> told) {
    watchers_.emplace_back(++last_, std::move(told));
    return last_;
}

void LogWatchers::remove(Id id) {
    watchers_.erase(std::remove_if(watchers_.begin(), watchers_.end(),
                                   [id](const auto& watcher) { return watcher.first == id; }),
                    watchers_.end());
}

void LogWatchers::tell() {
    std::vector<Id> ids;
    for (const auto& watcher : watchers_) ids.push_back(watcher.first);
    for (const Id id : ids) {
        const auto found = std::find_if(watchers_.begin(), watchers_.end(),
                                        [id](const auto& watcher) { return watcher.first == id; });
        if (found == watchers_.end()) continue;
        // A copy: the watcher may take itself off while it runs.
        const std::function<void()> told = found->second;
        told();
    }
}

void logSpoofStart(SpoofLog& log) {
    static_cast<SpoofRecord&>(log) = SpoofRecord{};
    log.navigatedAway = false;
    log.stage = SpoofLog::Stage::Loading;
}

void logHop(SpoofLog& log, WebKitURIRequest* request) {
    SpoofHop hop;
    const char* method = webkit_uri_request_get_http_method(request);
    hop.method = method ? method : "GET";
    hop.address = cappedText(webkit_uri_request_get_uri(request), kAddressLimit);
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (const char* referer =
            headers ? soup_message_headers_get_one(headers, kRefererHeader) : nullptr)
        hop.referer = referer;
    // The same load started again (see spoof_view.h) is the same request, not another hop.
    if (!log.hops.empty() && !log.hops.back().redirected && !log.hops.back().status &&
        log.hops.back().address == hop.address)
        log.hops.back() = std::move(hop);
    else
        log.hops.push_back(std::move(hop));
    log.watchers.tell();
}

void logFetchSite(SpoofLog& log, const std::string& address, std::optional<std::string> site) {
    if (log.hops.empty() || log.hops.back().address != cappedText(address, kAddressLimit)) return;
    if (site) site = cappedText(std::move(*site), kHeaderValueLimit);
    log.hops.back().fetchSite = std::move(site);
    log.watchers.tell();
}

void logRedirect(SpoofLog& log, std::optional<unsigned> status,
                 std::optional<std::string> referrerPolicy) {
    if (log.hops.empty()) return;
    SpoofHop& hop = log.hops.back();
    hop.redirected = true;
    hop.status = status;
    if (referrerPolicy) referrerPolicy = cappedText(std::move(*referrerPolicy), kHeaderValueLimit);
    hop.referrerPolicy = std::move(referrerPolicy);
    log.watchers.tell();
}

void logFailure(SpoofLog& log, const std::string& why) {
    if (log.stage != SpoofLog::Stage::Loading) return;
    log.stage = SpoofLog::Stage::Failed;
    log.error = cappedText(why, kErrorLimit);
    log.watchers.tell();
}

void logLoadChanged(WebKitWebView* view, SpoofLog& log, WebKitLoadEvent event, bool inChain,
                    GCancellable* cancellable) {
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            if ((log.stage == SpoofLog::Stage::Landed || log.stage == SpoofLog::Stage::Done ||
                 log.stage == SpoofLog::Stage::FailurePageShown) &&
                !log.navigatedAway) {
                log.navigatedAway = true;
                log.watchers.tell();
            }
            break;
        case WEBKIT_LOAD_COMMITTED:
            if (log.stage == SpoofLog::Stage::Loading && inChain) {
                logLanding(view, log);
                log.watchers.tell();
            } else if (log.stage == SpoofLog::Stage::Loading) {
                // The user's own navigation took the chain's place before it landed.
                log.stage = SpoofLog::Stage::Done;
                log.navigatedAway = true;
                log.watchers.tell();
            } else if (log.stage == SpoofLog::Stage::Failed) {
                log.stage = SpoofLog::Stage::FailurePageShown;
            }
            break;
        case WEBKIT_LOAD_FINISHED:
            if (log.stage == SpoofLog::Stage::Landed && !log.navigatedAway) {
                readPage(view, log, cancellable);
            } else if (log.stage == SpoofLog::Stage::FailurePageShown) {
                log.stage = SpoofLog::Stage::Done;
                log.watchers.tell();
            }
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
    }
}

}  // namespace quillo

#include "browse/quillo_browser/spoof_log.h"

#include <algorithm>
#include <vector>

#include "browse/http_names.h"

namespace quillo {
namespace {

// Read once the landed page has loaded, in a script world of the helper's own: a page's script
// that redefines document.referrer (or title) in its own world changes nothing there.
constexpr char kPageScript[] =
    "[document.referrer, document.title, document.body ? document.body.innerText : '']";
constexpr char kScriptWorld[] = "quillo-spoof-log";

void tell(const SpoofLog& log) {
    if (log.changed) log.changed();
}

void logLanding(WebKitWebView* view, SpoofLog& log) {
    log.stage = SpoofLog::Stage::Landed;
    const char* uri = webkit_web_view_get_uri(view);
    if (uri) log.finalAddress = uri;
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
        last.referrerPolicy = policy;
}

std::optional<std::string> stringAt(JSCValue* array, guint index) {
    JSCValue* item = jsc_value_object_get_property_at_index(array, index);
    std::optional<std::string> text;
    if (jsc_value_is_string(item)) {
        char* bytes = jsc_value_to_string(item);
        text = bytes;
        g_free(bytes);
    }
    g_object_unref(item);
    return text;
}

// `text` cut to `limit` bytes, at a UTF-8 character's start.
std::string cutText(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

// The view, held until the last answer about its page has come, and its log.
struct PageReading {
    WebKitWebView* view;
    SpoofLog& log;
};

// The cookies' answer ends the log, whatever it is.
void cookiesRead(GObject* manager, GAsyncResult* result, gpointer data) {
    auto* reading = static_cast<PageReading*>(data);
    SpoofLog& log = reading->log;
    GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(manager),
                                                                  result, nullptr);
    if (log.stage == SpoofLog::Stage::Landed) {
        std::vector<std::string> names;
        for (GList* each = cookies; each; each = each->next)
            names.push_back(soup_cookie_get_name(static_cast<SoupCookie*>(each->data)));
        std::sort(names.begin(), names.end());
        log.cookieNames = std::move(names);
        log.stage = SpoofLog::Stage::Done;
        tell(log);
    }
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    g_object_unref(reading->view);
    delete reading;
}

// The page's answer; the view is kept alive until then.
void pageRead(GObject* object, GAsyncResult* result, gpointer data) {
    auto* view = WEBKIT_WEB_VIEW(object);
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
    SpoofLog& log = *static_cast<SpoofLog*>(data);
    if (value && jsc_value_is_array(value) && log.stage == SpoofLog::Stage::Landed) {
        log.documentReferrer = stringAt(value, 0);
        log.title = stringAt(value, 1);
        if (std::optional<std::string> text = stringAt(value, 2))
            log.visibleText = cutText(std::move(*text), kVisibleTextLimit);
        if (log.documentReferrer && !log.hops.empty())
            log.referrerMatches =
                referrerNamedBy(log.hops.back().referer.value_or(""), *log.documentReferrer);
    }
    if (value) g_object_unref(value);
    if (log.stage != SpoofLog::Stage::Landed) return;
    // Then the names of the cookies the page's session holds (its own, as each view's is).
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(
        webkit_web_view_get_website_data_manager(view));
    webkit_cookie_manager_get_all_cookies(
        cookies, nullptr, cookiesRead, new PageReading{WEBKIT_WEB_VIEW(g_object_ref(view)), log});
}

}  // namespace

void logSpoofStart(SpoofLog& log) {
    std::function<void()> changed = std::move(log.changed);
    log = SpoofLog{};
    log.changed = std::move(changed);
    log.stage = SpoofLog::Stage::Loading;
}

void logHop(SpoofLog& log, WebKitURIRequest* request) {
    SpoofHop hop;
    const char* method = webkit_uri_request_get_http_method(request);
    hop.method = method ? method : "GET";
    hop.address = webkit_uri_request_get_uri(request);
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (const char* referer =
            headers ? soup_message_headers_get_one(headers, kRefererHeader) : nullptr)
        hop.referer = referer;
    // The same load started again (see load_retry.h) is the same request, not another hop.
    if (!log.hops.empty() && !log.hops.back().redirected && !log.hops.back().status &&
        log.hops.back().address == hop.address)
        log.hops.back() = std::move(hop);
    else
        log.hops.push_back(std::move(hop));
    tell(log);
}

void logFetchSite(SpoofLog& log, const std::string& address, std::optional<std::string> site) {
    if (log.hops.empty() || log.hops.back().address != address) return;
    log.hops.back().fetchSite = std::move(site);
    tell(log);
}

void logRedirect(SpoofLog& log, std::optional<unsigned> status,
                 std::optional<std::string> referrerPolicy) {
    if (log.hops.empty()) return;
    SpoofHop& hop = log.hops.back();
    hop.redirected = true;
    hop.status = status;
    hop.referrerPolicy = std::move(referrerPolicy);
    tell(log);
}

void logFailure(SpoofLog& log, const std::string& why) {
    if (log.stage != SpoofLog::Stage::Loading) return;
    log.stage = SpoofLog::Stage::Failed;
    log.error = why;
    tell(log);
}

void logLoadChanged(WebKitWebView* view, SpoofLog& log, WebKitLoadEvent event, bool inChain) {
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            if ((log.stage == SpoofLog::Stage::Landed || log.stage == SpoofLog::Stage::Done ||
                 log.stage == SpoofLog::Stage::FailurePageShown) &&
                !log.navigatedAway) {
                log.navigatedAway = true;
                tell(log);
            }
            break;
        case WEBKIT_LOAD_COMMITTED:
            if (log.stage == SpoofLog::Stage::Loading && inChain) {
                logLanding(view, log);
                tell(log);
            } else if (log.stage == SpoofLog::Stage::Loading) {
                // The user's own navigation took the chain's place before it landed.
                log.stage = SpoofLog::Stage::Done;
                log.navigatedAway = true;
                tell(log);
            } else if (log.stage == SpoofLog::Stage::Failed) {
                log.stage = SpoofLog::Stage::FailurePageShown;
            }
            break;
        case WEBKIT_LOAD_FINISHED:
            if (log.stage == SpoofLog::Stage::Landed && !log.navigatedAway) {
                webkit_web_view_evaluate_javascript(view, kPageScript, -1, kScriptWorld, nullptr,
                                                    nullptr, pageRead, &log);
            } else if (log.stage == SpoofLog::Stage::FailurePageShown) {
                log.stage = SpoofLog::Stage::Done;
                tell(log);
            }
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
    }
}

}  // namespace quillo

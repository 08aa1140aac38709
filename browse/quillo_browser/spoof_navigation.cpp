#include "browse/quillo_browser/spoof_navigation.h"

#include "browse/quillo_browser/error_page.h"
#include "browse/quillo_browser/load_retry.h"

namespace quillo {
namespace {

constexpr char kDataKey[] = "quillo-spoof-navigation";

struct SpoofNavigation {
    std::vector<HeaderLine> headers;
    bool inChain = true;  // until the first page of the spoof is committed
    bool ownLoadStarting = false;
    int redirects = 0;
};

void loadWithHeaders(WebKitWebView* view, const std::string& uri, SpoofNavigation& spoof) {
    keepLoadForRetry(view, uri, [view, uri, &spoof] { loadWithHeaders(view, uri, spoof); });
    spoof.ownLoadStarting = true;
    WebKitURIRequest* request = webkit_uri_request_new(uri.c_str());
    // Only an HTTP request has headers.
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
        for (const HeaderLine& line : spoof.headers)
            soup_message_headers_replace(headers, line.name.c_str(), line.value.c_str());
    }
    webkit_web_view_load_request(view, request);
    g_object_unref(request);
}

// Handlers, named after the signal they handle.

gboolean webViewDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                             WebKitPolicyDecisionType type, SpoofNavigation* spoof) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (!spoof->inChain) return FALSE;
    if (!webkit_navigation_action_is_redirect(action)) {
        // Any navigation but the helper's own load (one the user started before the spoof's
        // page came, say) ends the chain.
        spoof->inChain = spoof->ownLoadStarting;
        spoof->ownLoadStarting = false;
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (++spoof->redirects > kEngineRedirectLimit) {
        spoof->inChain = false;
        showErrorPage(view, uri, LoadProblem::TooManyRedirects);
    } else {
        loadWithHeaders(view, uri, *spoof);
    }
    return TRUE;
}

void webViewLoadChanged(WebKitWebView*, WebKitLoadEvent event, SpoofNavigation* spoof) {
    if (event == WEBKIT_LOAD_COMMITTED) spoof->inChain = false;
}

}  // namespace

void startSpoofNavigation(WebKitWebView* view, const std::string& target,
                          std::vector<HeaderLine> headers) {
    auto* spoof = new SpoofNavigation{};
    spoof->headers = std::move(headers);
    // The view owns the state; its handlers go before it does.
    g_object_set_data_full(G_OBJECT(view), kDataKey, spoof,
                           [](gpointer data) { delete static_cast<SpoofNavigation*>(data); });
    g_signal_connect(view, "decide-policy", G_CALLBACK(webViewDecidePolicy), spoof);
    g_signal_connect(view, "load-changed", G_CALLBACK(webViewLoadChanged), spoof);
    loadWithHeaders(view, target, *spoof);
}

}  // namespace quillo

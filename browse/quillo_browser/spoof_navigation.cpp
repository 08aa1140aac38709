#include "browse/quillo_browser/spoof_navigation.h"

#include "browse/quillo_browser/error_page.h"
#include "browse/quillo_browser/load_retry.h"
#include "browse/quillo_browser/view_state.h"

namespace quillo {
namespace {

void loadWithHeaders(WebKitWebView* view, const std::string& uri, ViewState& spoof) {
    keepLoadForRetry(view, uri, [view, uri, &spoof] { loadWithHeaders(view, uri, spoof); });
    spoof.ownLoadStarting = true;
    WebKitURIRequest* request = webkit_uri_request_new(uri.c_str());
    // Only an HTTP request has headers.
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
        for (const HeaderLine& line : spoof.headers)
            soup_message_headers_replace(headers, line.name.c_str(), line.value.c_str());
    }
    logHop(spoof.log, request);
    webkit_web_view_load_request(view, request);
    g_object_unref(request);
}

// Handlers, named after the signal they handle.

gboolean webViewDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                             WebKitPolicyDecisionType type, ViewState* spoof) {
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
    logRedirect(spoof->log);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (++spoof->redirects > kEngineRedirectLimit) {
        spoof->inChain = false;
        showErrorPage(view, uri, LoadProblem::TooManyRedirects);
    } else {
        loadWithHeaders(view, uri, *spoof);
    }
    return TRUE;
}

}  // namespace

void startSpoofNavigation(WebKitWebView* view, const std::string& target,
                          std::vector<HeaderLine> headers) {
    ViewState& spoof = viewStateOf(view);
    spoof.headers = std::move(headers);
    spoof.inChain = true;
    spoof.redirects = 0;
    logSpoofStart(spoof.log);
    g_signal_connect(view, "decide-policy", G_CALLBACK(webViewDecidePolicy), &spoof);
    loadWithHeaders(view, target, spoof);
}

}  // namespace quillo

#include "browse/quillo_browser/spoof_navigation.h"

#include <optional>
#include <string>

#include "browse/quillo_browser/error_page.h"
#include "browse/quillo_browser/load_retry.h"
#include "browse/quillo_browser/redirect_messages.h"
#include "browse/quillo_browser/view_state.h"

namespace quillo {
namespace {

constexpr char kRefererHeader[] = "Referer";

void loadWithReferer(WebKitWebView* view, const std::string& uri, ViewState& spoof) {
    keepLoadForRetry(view, uri, [view, uri, &spoof] { loadWithReferer(view, uri, spoof); });
    spoof.ownLoadStarting = true;
    WebKitURIRequest* request = webkit_uri_request_new(uri.c_str());
    // Only an HTTP request has headers.
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request))
        soup_message_headers_replace(headers, kRefererHeader, spoof.referrer.c_str());
    logHop(spoof.log, request);
    webkit_web_view_load_request(view, request);
    g_object_unref(request);
}

// Follows a redirect of the chain: logs what the server answered (when known), and loads its
// destination again, with the Referer.
void followRedirect(WebKitWebView* view, const std::string& destination, ViewState& spoof,
                    std::optional<unsigned> status, std::optional<std::string> policy) {
    logRedirect(spoof.log, status, std::move(policy));
    loadWithReferer(view, destination, spoof);
}

// The page's module has heard of the redirect (see redirect_messages.h): it is allowed, and the
// module stops it before it is sent. With no module, it is refused here and followed at once.
void redirectAnnounced(GObject* source, GAsyncResult* result, gpointer data) {
    auto* view = WEBKIT_WEB_VIEW(source);
    auto* decision = static_cast<WebKitPolicyDecision*>(data);
    WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(view, result, nullptr);
    ViewState& spoof = viewStateOf(view);
    if (reply) {
        g_object_unref(reply);
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
        const std::string destination = std::move(spoof.announcedRedirect);
        spoof.announcedRedirect.clear();
        if (spoof.inChain && !destination.empty())
            followRedirect(view, destination, spoof, std::nullopt, std::nullopt);
    }
    g_object_unref(decision);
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
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (++spoof->redirects > kEngineRedirectLimit) {
        webkit_policy_decision_ignore(decision);
        logRedirect(spoof->log, std::nullopt, std::nullopt);
        spoof->inChain = false;
        showErrorPage(view, uri, LoadProblem::TooManyRedirects);
        return TRUE;
    }
    spoof->announcedRedirect = uri;
    webkit_web_view_send_message_to_page(
        view, webkit_user_message_new(kTakeRedirect, g_variant_new("(s)", uri)), nullptr,
        redirectAnnounced, g_object_ref(decision));
    return TRUE;
}

gboolean webViewUserMessageReceived(WebKitWebView* view, WebKitUserMessage* message,
                                    ViewState* spoof) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (g_strcmp0(webkit_user_message_get_name(message), kRedirectTaken) != 0 || !parameters ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kRedirectTakenType)))
        return FALSE;
    const char* destination = nullptr;
    guint32 status = 0;
    const char* policy = nullptr;
    g_variant_get(parameters, "(&sum&s)", &destination, &status, &policy);
    // Only the redirect the helper announced, while the chain still runs.
    if (spoof->inChain && !spoof->announcedRedirect.empty() &&
        spoof->announcedRedirect == destination) {
        spoof->announcedRedirect.clear();
        std::optional<std::string> answeredPolicy;
        if (policy) answeredPolicy = policy;
        followRedirect(view, destination, *spoof, status, std::move(answeredPolicy));
    }
    return TRUE;
}

}  // namespace

void startSpoofNavigation(WebKitWebView* view, const std::string& target, std::string referrer) {
    ViewState& spoof = viewStateOf(view);
    spoof.referrer = std::move(referrer);
    spoof.inChain = true;
    spoof.redirects = 0;
    logSpoofStart(spoof.log);
    spoof.announcedRedirect.clear();
    g_signal_connect(view, "decide-policy", G_CALLBACK(webViewDecidePolicy), &spoof);
    g_signal_connect(view, "user-message-received", G_CALLBACK(webViewUserMessageReceived), &spoof);
    loadWithReferer(view, target, spoof);
}

}  // namespace quillo

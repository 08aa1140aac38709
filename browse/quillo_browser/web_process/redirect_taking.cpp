// Loaded by WebKit into each of the helper's web processes (see redirect_messages.h). It
// touches no request but the redirect the helper announced, and changes none.

#include <webkit2/webkit-web-extension.h>

#include <string>

#include "browse/quillo_browser/redirect_messages.h"

namespace quillo {
namespace {

// Keeps, for each web page, one redirect destination the helper announced, and stops that redirect
// when WebKit is about to follow it. The message handler stores the destination and replies; the
// send-request handler clears it on a matching redirect, reports the address, status and
// Referrer-Policy to the view, and returns TRUE so the request is not sent. An announcement must
// come before its redirect, and each stops at most one request.
constexpr char kPolicyHeader[] = "Referrer-Policy";
constexpr char kAnnouncedKey[] = "quillo-announced-redirect";

// Made empty on first use and owned by the page's data, which deletes it with the page, so both
// handlers share one string per page.
std::string* announcedOf(WebKitWebPage* page) {
    auto* announced = static_cast<std::string*>(g_object_get_data(G_OBJECT(page), kAnnouncedKey));
    if (announced) return announced;
    announced = new std::string;
    g_object_set_data_full(G_OBJECT(page), kAnnouncedKey, announced,
                           [](gpointer data) { delete static_cast<std::string*>(data); });
    return announced;
}

// Handlers, named after the signal they handle.

gboolean webPageUserMessageReceived(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), kTakeRedirect) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // Parameters of any other shape leave the message unhandled and unanswered.
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) return FALSE;
    const char* destination = nullptr;
    g_variant_get(parameters, "(&s)", &destination);
    *announcedOf(page) = destination;
    webkit_user_message_send_reply(message, webkit_user_message_new(kTakeRedirect, nullptr));
    return TRUE;
}

gboolean webPageSendRequest(WebKitWebPage* page, WebKitURIRequest* request,
                            WebKitURIResponse* redirectedResponse, gpointer) {
    std::string& announced = *announcedOf(page);
    // Only a redirected request to exactly the announced address is stopped; first loads and other
    // requests go on, and an empty announcement matches nothing.
    if (!redirectedResponse || announced.empty() ||
        announced != webkit_uri_request_get_uri(request))
        return FALSE;
    // Cleared first, so a later redirect to the same address goes through.
    announced.clear();
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(redirectedResponse);
    const char* policy = headers ? soup_message_headers_get_list(headers, kPolicyHeader) : nullptr;
    GVariant* taken =
        g_variant_new(kRedirectTakenType, webkit_uri_request_get_uri(request),
                      webkit_uri_response_get_status_code(redirectedResponse), policy);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kRedirectTaken, taken),
                                         nullptr, nullptr, nullptr);
    // Stopped here: the helper sends it again with the spoof's Referer.
    return TRUE;
}

void webExtensionPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(webPageUserMessageReceived),
                     nullptr);
    g_signal_connect(page, "send-request", G_CALLBACK(webPageSendRequest), nullptr);
}

}  // namespace
}  // namespace quillo

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(quillo::webExtensionPageCreated),
                     nullptr);
}

// Loaded by WebKit into each of the helper's web processes (see module_messages.h). It touches
// no request but those the helper announced: the spoof's own requests, whose Sec-Fetch-Site it
// sets, and the redirects it stops.

#include <webkit2/webkit-web-extension.h>

#include <string>
#include <utility>
#include <vector>

#include "browse/http_names.h"
#include "browse/quillo_browser/module_messages.h"

namespace quillo {
namespace {

constexpr char kAnnouncedKey[] = "quillo-announced";

// What the helper announced to one page.
struct Announced {
    std::string redirect;  // the destination of the redirect to stop; empty: none
    // The spoof's request to come; empty address: none.
    std::string address, referer, fetchSite;
};

Announced& announcedOf(WebKitWebPage* page) {
    auto* announced = static_cast<Announced*>(g_object_get_data(G_OBJECT(page), kAnnouncedKey));
    if (announced) return *announced;
    announced = new Announced;
    g_object_set_data_full(G_OBJECT(page), kAnnouncedKey, announced,
                           [](gpointer data) { delete static_cast<Announced*>(data); });
    return *announced;
}

// Sets the header `name` to `value` where it stands: the headers are sent in their order, and
// replacing one would move it to the end.
void setInPlace(SoupMessageHeaders* headers, const char* name, const std::string& value) {
    std::vector<std::pair<std::string, std::string>> all;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* header = nullptr;
    const char* content = nullptr;
    while (soup_message_headers_iter_next(&iter, &header, &content))
        all.emplace_back(header, g_ascii_strcasecmp(header, name) == 0 ? value : content);
    soup_message_headers_clear(headers);
    for (const auto& [each, text] : all)
        soup_message_headers_append(headers, each.c_str(), text.c_str());
}

// The spoof's announced request: its Sec-Fetch-Site is set, and the helper told what it carries.
void takeSpoofRequest(WebKitWebPage* page, WebKitURIRequest* request) {
    Announced& announced = announcedOf(page);
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* referer = headers ? soup_message_headers_get_one(headers, kRefererHeader) : nullptr;
    if (announced.address.empty() || announced.address != webkit_uri_request_get_uri(request) ||
        !referer || announced.referer != referer)
        return;
    const char* site = soup_message_headers_get_one(headers, kFetchSiteHeader);
    if (site && !announced.fetchSite.empty()) {
        setInPlace(headers, kFetchSiteHeader, announced.fetchSite);
        site = soup_message_headers_get_one(headers, kFetchSiteHeader);
    }
    GVariant* sent =
        g_variant_new(kSpoofRequestSentType, announced.address.c_str(), site ? site : "");
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kSpoofRequestSent, sent),
                                         nullptr, nullptr, nullptr);
    announced.address.clear();
}

// Handlers, named after the signal they handle.

gboolean webPageUserMessageReceived(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    const char* name = webkit_user_message_get_name(message);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (g_strcmp0(name, kTakeRedirect) == 0) {
        const std::optional<std::string> destination = readTakeRedirect(parameters);
        if (!destination) return FALSE;
        announcedOf(page).redirect = *destination;
        webkit_user_message_send_reply(message, webkit_user_message_new(kTakeRedirect, nullptr));
        return TRUE;
    }
    if (g_strcmp0(name, kSpoofRequest) == 0) {
        const std::optional<SpoofRequestMessage> request = readSpoofRequest(parameters);
        if (!request) return FALSE;
        Announced& announced = announcedOf(page);
        announced.address = request->address;
        announced.referer = request->referer;
        announced.fetchSite = request->fetchSite;
        return TRUE;
    }
    return FALSE;
}

gboolean webPageSendRequest(WebKitWebPage* page, WebKitURIRequest* request,
                            WebKitURIResponse* redirectedResponse, gpointer) {
    if (!redirectedResponse) {
        takeSpoofRequest(page, request);
        return FALSE;
    }
    std::string& announced = announcedOf(page).redirect;
    if (announced.empty() || announced != webkit_uri_request_get_uri(request)) return FALSE;
    announced.clear();
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(redirectedResponse);
    const char* policy =
        headers ? soup_message_headers_get_list(headers, kReferrerPolicyHeader) : nullptr;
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

#include "browse/quillo_browser/sent_headers.h"

#include <optional>

namespace quillo {
namespace {

// The headers whole, or none when there are too many of them or one is too long to keep.
std::optional<HttpHeaders> wholeHeaders(SoupMessageHeaders* headers) {
    if (!headers) return std::nullopt;
    HttpHeaders all;
    SoupMessageHeadersIter each;
    soup_message_headers_iter_init(&each, headers);
    const char *name = nullptr, *value = nullptr;
    while (soup_message_headers_iter_next(&each, &name, &value)) {
        const std::string_view named(name), valued(value);
        if (all.size() == kHeadersKept || named.size() > kAddressLimit ||
            valued.size() > kAddressLimit)
            return std::nullopt;
        all.emplace_back(named, valued);
    }
    return all;
}

}  // namespace

SentHeaders::SentHeaders(WebKitWebView* view, SpoofLog& log) : view_(view), log_(log) {
    g_signal_connect(view_, "resource-load-started", G_CALLBACK(webViewResourceLoadStarted), this);
}

SentHeaders::~SentHeaders() {
    unwatch();
    g_signal_handlers_disconnect_by_data(view_, this);
}

void SentHeaders::unwatch() {
    if (!watched_) return;
    g_signal_handlers_disconnect_by_data(watched_, this);
    g_clear_object(&watched_);
}

void SentHeaders::webViewResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource,
                                             WebKitURIRequest*, SentHeaders* sent) {
    if (resource != webkit_web_view_get_main_resource(view)) return;
    sent->unwatch();
    sent->watched_ = WEBKIT_WEB_RESOURCE(g_object_ref(resource));
    g_signal_connect_after(resource, "sent-request", G_CALLBACK(resourceSentRequest), sent);
}

// Each request of the document as WebKit sent it: the first, and one for each redirect WebKit
// follows.
void SentHeaders::resourceSentRequest(WebKitWebResource*, WebKitURIRequest* request,
                                      WebKitURIResponse*, SentHeaders* sent) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri) return;
    logSentHeaders(sent->log_, uri, wholeHeaders(webkit_uri_request_get_http_headers(request)));
}

}  // namespace quillo

#include "browse/quillo_browser/spoof_window.h"

#include <webkit2/webkit2.h>

#include "browse/quillo_browser/browser_window.h"
#include "browse/quillo_browser/spare_view.h"

namespace quillo {

std::optional<Spoof> decodeSpoof(std::string_view bytes) {
    std::optional<SpoofRequest> request = decodeSpoofRequest(bytes);
    if (!request) return std::nullopt;
    std::optional<std::vector<HeaderLine>> headers = parseHeaderBlock(request->headers);
    if (!headers) return std::nullopt;
    return Spoof{std::move(request->target), std::move(*headers)};
}

void openSpoofWindow(const Spoof& spoof) {
    WebKitWebView* view = takeSpareView();
    BrowserWindow* window = newBrowserWindow(view);
    g_object_unref(view);
    WebKitURIRequest* request = webkit_uri_request_new(spoof.target.c_str());
    // Only an HTTP request has headers; the value goes exactly as given (the Referer comes
    // already cut and encoded by Quillo).
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
        for (const HeaderLine& line : spoof.headers)
            soup_message_headers_replace(headers, line.name.c_str(), line.value.c_str());
    }
    webkit_web_view_load_request(window->view, request);
    g_object_unref(request);
    showBrowserWindow(window);
}

}  // namespace quillo

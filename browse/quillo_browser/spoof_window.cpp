#include "browse/quillo_browser/spoof_window.h"

#include <webkit2/webkit2.h>

#include "browse/quillo_browser/browser_window.h"
#include "browse/quillo_browser/spare_view.h"
#include "browse/quillo_browser/spoof_navigation.h"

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
    // An empty target opens an empty window: no request, no error.
    if (!spoof.target.empty()) startSpoofNavigation(window->view, spoof.target, spoof.headers);
    showBrowserWindow(window);
}

}  // namespace quillo

#include "browse/quillo_browser/spoof_window.h"

#include <webkit2/webkit2.h>

#include "base/line_breaks.h"
#include "browse/quillo_browser/browser_window.h"
#include "browse/quillo_browser/spare_views.h"
#include "browse/quillo_browser/spoof_navigation.h"

namespace quillo {
namespace {

constexpr char kRefererName[] = "Referer";

}  // namespace

std::optional<Spoof> spoofFrom(const std::string& target, std::string_view headerBlock) {
    if (holdsLineBreakOrNul(target)) return std::nullopt;
    std::optional<std::vector<HeaderLine>> headers = parseHeaderBlock(headerBlock);
    // Quillo sends one header, the Referer; the helper sends no other for anyone.
    if (!headers || headers->size() != 1 || (*headers)[0].name != kRefererName) return std::nullopt;
    return Spoof{target, std::move(*headers)};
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

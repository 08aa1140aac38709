#include "browse/quillo_browser/spoof_window.h"

#include <webkit2/webkit2.h>

#include "base/line_breaks.h"
#include "browse/quillo_browser/browser_window.h"
#include "browse/quillo_browser/spare_views.h"

namespace quillo {
std::optional<Spoof> spoofFrom(std::string target, std::optional<std::string> referrer) {
    if (holdsLineBreakOrNul(target) || (referrer && holdsLineBreakOrNul(*referrer)))
        return std::nullopt;
    return Spoof{std::move(target), std::move(referrer)};
}

void openSpoofWindow(const Spoof& spoof, SparePool& spares) {
    WebKitWebView* view = spares.take();
    BrowserWindow* window = newBrowserWindow(view);
    g_object_unref(view);
    // An empty target opens an empty window: no request, no error.
    if (!spoof.target.empty()) window->spoof->startSpoof(spoof.target, spoof.referrer);
    showBrowserWindow(window);
}

}  // namespace quillo

/*
 * Validates a spoof before use and opens a browser window on a spare view, starting the spoof
 * there unless its target is empty.
 */
#include "browse/quillo_browser/spoof_window.h"

#include <webkit2/webkit2.h>

#include "base/line_breaks.h"
#include "browse/quillo_browser/browser_window.h"
#include "browse/quillo_browser/spare_views.h"

namespace quillo {
std::optional<Spoof> spoofFrom(std::string target, std::optional<std::string> referrer) {
    // A referrer that is absent is not checked; a line break or NUL in either value refuses the
    // whole spoof.
    if (holdsLineBreakOrNul(target) || (referrer && holdsLineBreakOrNul(*referrer)))
        return std::nullopt;
    return Spoof{std::move(target), std::move(referrer)};
}

void openSpoofWindow(const Spoof& spoof, SparePool& spares) {
    g_autoptr(WebKitWebView) view = spares.take();
    BrowserWindow* window = newBrowserWindow(view);
    // An empty target opens an empty window: no request, no error.
    if (!spoof.target.empty()) window->spoof->startSpoof(spoof.target, spoof.referrer);
    // Shown only after startSpoof, so the window appears with its load already started.
    showBrowserWindow(window);
}

}  // namespace quillo

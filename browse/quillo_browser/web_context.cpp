#include "browse/quillo_browser/web_context.h"

namespace quillo {
namespace {

// Web content runs in WebKit's bubblewrap sandbox. This must be decided before the first web
// view is made, and is never turned off here.
constexpr gboolean kSandboxed = TRUE;

}  // namespace

WebKitWebContext* browserContext() {
    // Ephemeral: no disk cache, so every spoof really reaches the server (a cached page would
    // never carry the referrer there), and nothing of the visit is kept afterwards.
    static WebKitWebContext* const context = [] {
        WebKitWebContext* made = webkit_web_context_new_ephemeral();
        webkit_web_context_set_sandbox_enabled(made, kSandboxed);
        return made;
    }();
    return context;
}

}  // namespace quillo

#include "browse/quillo_browser/web_context.h"

namespace quillo {
namespace {

// Web content runs in WebKit's bubblewrap sandbox. This must be decided before a context's
// first web view is made, and is never turned off here.
constexpr gboolean kSandboxed = TRUE;

}  // namespace

WebKitWebContext* newSpoofContext() {
    // Ephemeral: no disk cache, so every spoof really reaches the server (a cached page would
    // never carry the referrer there), and nothing of the visit is kept afterwards.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_sandbox_enabled(context, kSandboxed);
    return context;
}

}  // namespace quillo

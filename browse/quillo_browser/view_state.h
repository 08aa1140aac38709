#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "browse/quillo_browser/spoof_log.h"

namespace quillo {

// What the helper keeps for one web view, in one place: the spoof's redirect chain (see
// spoof_navigation.h) and what it did (see spoof_log.h), the load kept to start again (see
// load_retry.h), and what the error pages need (see error_page.h). The view owns it, and one
// load-changed handler keeps it.
struct ViewState {
    // The spoof's Referer value, sent with every request of its chain.
    std::string referrer;
    // Until the spoof's first page is committed.
    bool inChain = false;
    // The helper has just started a load of its own, which does not end the chain.
    bool ownLoadStarting = false;
    // The destination of the chain's redirect the helper has asked the page's module to stop
    // (see redirect_messages.h), until it follows it; empty: none.
    std::string announcedRedirect;
    // Redirects followed in the current navigation: the spoof's chain, whose redirects the
    // helper follows itself over several loads, or else one load of the engine's.
    int redirects = 0;
    // Each request of the spoof's chain and the page it landed on.
    SpoofLog log;

    // The load the helper started itself, kept to start it again, and its tries so far.
    std::string keptUri;  // empty: none kept
    std::function<void()> restart;
    int retries = 0;

    // The address whose refused certificate's page shows.
    std::string refusedCertificateUri;
};

// The view's state, made at the first call.
ViewState& viewStateOf(WebKitWebView* view);

}  // namespace quillo

#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace quillo {

// A spoof's navigation: loads `target` in `view` with the header "Referer: `referrer`", and
// sends the same Referer, byte for byte, with every request of that navigation's redirect
// chain. WebKit would apply its
// referrer policy again on each redirect (cutting the Referer to an origin, or dropping it on a
// move to http); instead the helper takes each server redirect over and loads its destination
// again itself, with the Referer. The helper's module in the web process stops each such
// redirected request before it is sent, and tells what the server answered (its status and
// Referrer-Policy) for the spoof's log: see redirect_messages.h. The chain ends once the first
// page is committed: that page's subresources, the links followed from it, the windows it opens
// and what its scripts load have WebKit's own referrer rules. A reload of that page sends the
// headers again, as WebKit reloads a page with the request that loaded it.
//
// Taking a redirect over resets WebKit's own count of them, so the chain keeps its own and
// stops at WebKit's limit with the "too many redirects" page.
void startSpoofNavigation(WebKitWebView* view, const std::string& target, std::string referrer);

}  // namespace quillo

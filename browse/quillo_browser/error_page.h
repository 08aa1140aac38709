#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace quillo {

// WebKit follows at most this many redirects in one load.
constexpr int kEngineRedirectLimit = 20;

// The failures a user meets most, each with a page of its own.
enum class LoadProblem {
    NameNotResolved,
    ConnectionRefused,
    Certificate,
    TooManyRedirects,
    PortNotAllowed,
    WebProcessEnded,
    Other
};

// Shows, in the view's own page, what went wrong in plain words and the address that failed.
// Its title (and so the window's) is "<what happened>: <host>". `detail` adds the reason when
// there is one (the certificate's faults, the engine's words for another failure).
void showErrorPage(WebKitWebView* view, const char* uri, LoadProblem problem,
                   const std::string& detail = {});

// WebKit refuses to load an http(s) address on some ports that other protocols use (25 for mail,
// say) without a failure: the view commits an empty page instead. For a load of the spoof's
// chain that did so, shows the page for it and is true; call it when a load commits.
bool showPageForBlockedPort(WebKitWebView* view);

// Replaces WebKit's one-line error text with the pages above, for every failed load of the
// view's main frame. A certificate the system does not trust gives its page, and the page is
// not loaded: there is no way past it.
void showErrorPagesIn(WebKitWebView* view);

}  // namespace quillo

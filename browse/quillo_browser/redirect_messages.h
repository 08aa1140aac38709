#pragma once

// The messages between the helper and its module in each web process (web_process/), which
// tells the helper what a server answered when it redirected a spoof's request: WebKit hands
// the helper only the redirect's destination.
//
// 1. The helper, asked to allow a redirect of a spoof's chain, sends kTakeRedirect to the page
//    with the destination `(s)`, and allows it once the module has answered.
// 2. The module stops that redirected request before it is sent, and sends kRedirectTaken to
//    the view: `(sums)`, the destination, the redirect's status and its Referrer-Policy. The
//    helper then loads the destination itself, with the spoof's Referer.
// A page with no module answers kTakeRedirect with an error: the helper then refuses the
// redirect and loads the destination itself at once, knowing no status.

namespace quillo {

inline constexpr char kTakeRedirect[] = "quillo.take-redirect";
inline constexpr char kRedirectTaken[] = "quillo.redirect-taken";
inline constexpr char kRedirectTakenType[] = "(sums)";

// The module's folder, in the helper's own folder (installed or in the build tree).
inline constexpr char kWebProcessModuleFolder[] = "web-process";

}  // namespace quillo

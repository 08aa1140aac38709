#pragma once

#include <webkit2/webkit2.h>

#include "browse/quillo_browser/spoof_log.h"

namespace quillo {

// Writes into a spoof's log every header each request of its journey carried, as WebKit sent it
// (see SpoofHop::sentHeaders): the requests of the view's main frame, the spoof's own chain and
// the page's moves alike, each told by its document's "sent-request". Its handlers run after the
// journey's (see journey.h), which logs the request a redirect WebKit follows leads to. The view's
// SpoofView owns it.
class SentHeaders {
public:
    SentHeaders(WebKitWebView* view, SpoofLog& log);
    ~SentHeaders();
    SentHeaders(const SentHeaders&) = delete;
    SentHeaders& operator=(const SentHeaders&) = delete;

private:
    void unwatch();

    // Handlers, named after the signal they handle.
    static void webViewResourceLoadStarted(WebKitWebView*, WebKitWebResource*, WebKitURIRequest*,
                                           SentHeaders* sent);
    static void resourceSentRequest(WebKitWebResource*, WebKitURIRequest*, WebKitURIResponse*,
                                    SentHeaders* sent);

    WebKitWebView* view_;
    SpoofLog& log_;
    WebKitWebResource* watched_ = nullptr;  // the main frame's latest document (held)
};

}  // namespace quillo

#pragma once

#include <webkit2/webkit2.h>

namespace quillo {

// WebKit answers a view's asynchronous work (a script's result, a snapshot, a reply of the
// page's module) from inside its own code, and lets go of the view there once the answer has
// been handed over. Were that the view's last reference, the view would be finalized inside
// WebKit's call, which WebKit does not survive. So whoever waits for such an answer holds the
// view as well, and lets go of it from the main loop once the answer has come.

// Takes a reference to `view` for an answer to come; returns `view`.
inline WebKitWebView* holdViewForAnswer(WebKitWebView* view) {
    return WEBKIT_WEB_VIEW(g_object_ref(view));
}

// Lets go of a reference taken by holdViewForAnswer, once the main loop is back.
inline void releaseViewLater(WebKitWebView* view) {
    g_idle_add_once([](gpointer held) { g_object_unref(held); }, view);
}

}  // namespace quillo

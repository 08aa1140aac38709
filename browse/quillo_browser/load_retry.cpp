/*
 * Keeps, per view, the address of the latest load, how to start it again and a count of tries.
 */
#include "browse/quillo_browser/load_retry.h"

#include <utility>

#include "browse/quillo_browser/view_state.h"

namespace quillo {

void keepLoadForRetry(WebKitWebView* view, const std::string& uri, std::function<void()> start) {
    ViewState& state = viewStateOf(view);
    // The count restarts only for a new address; a retry passes the same address, so its tries add
    // up.
    if (state.keptUri != uri) state.retries = 0;
    state.keptUri = uri;
    state.restart = std::move(start);
}

bool retryCancelledLoad(WebKitWebView* view, const char* uri) {
    ViewState& state = viewStateOf(view);
    if (!uri || state.keptUri.empty() || state.keptUri != uri ||
        state.retries >= kCancelledLoadRetries)
        return false;
    ++state.retries;
    // Starting it keeps it again, replacing `restart`: run a copy.
    const std::function<void()> start = state.restart;
    start();
    return true;
}

}  // namespace quillo

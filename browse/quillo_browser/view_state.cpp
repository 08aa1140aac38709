#include "browse/quillo_browser/view_state.h"

#include "browse/quillo_browser/error_page.h"

namespace quillo {
namespace {

constexpr char kDataKey[] = "quillo-view-state";

void webViewLoadChanged(WebKitWebView* view, WebKitLoadEvent event, ViewState* state) {
    if (event == WEBKIT_LOAD_COMMITTED && showPageForBlockedPort(view)) return;
    // Before the chain's end below: the log tells the landing by the chain still running.
    logLoadChanged(view, *state, event);
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            // Each load of the chain is one the helper started; the chain keeps its count.
            if (!state->inChain) state->redirects = 0;
            break;
        case WEBKIT_LOAD_REDIRECTED:
            // The chain's redirects are counted as the helper takes them (spoof_navigation.h).
            if (!state->inChain) ++state->redirects;
            break;
        case WEBKIT_LOAD_COMMITTED:
            // A page has come: the chain is over, and a later cancelled load is another one.
            state->inChain = false;
            state->keptUri.clear();
            state->restart = nullptr;
            break;
        case WEBKIT_LOAD_FINISHED:
            break;
    }
}

}  // namespace

ViewState& viewStateOf(WebKitWebView* view) {
    if (auto* state = static_cast<ViewState*>(g_object_get_data(G_OBJECT(view), kDataKey)))
        return *state;
    auto* state = new ViewState{};
    // The view owns the state; its handlers go before it does.
    g_object_set_data_full(G_OBJECT(view), kDataKey, state,
                           [](gpointer data) { delete static_cast<ViewState*>(data); });
    g_signal_connect(view, "load-changed", G_CALLBACK(webViewLoadChanged), state);
    return *state;
}

}  // namespace quillo

#include "browse/quillo_browser/load_retry.h"

#include <utility>

namespace quillo {
namespace {

constexpr char kDataKey[] = "quillo-load-retry";

struct KeptLoad {
    std::string uri;  // empty: none kept
    std::function<void()> start;
    int retries = 0;
};

// A committed page ends the kept load: a later cancelled load is another one.
void webViewLoadChanged(WebKitWebView*, WebKitLoadEvent event, KeptLoad* kept) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    kept->uri.clear();
    kept->start = nullptr;
}

KeptLoad& keptLoadOf(WebKitWebView* view) {
    auto* kept = static_cast<KeptLoad*>(g_object_get_data(G_OBJECT(view), kDataKey));
    if (kept) return *kept;
    kept = new KeptLoad{};
    g_object_set_data_full(G_OBJECT(view), kDataKey, kept,
                           [](gpointer data) { delete static_cast<KeptLoad*>(data); });
    g_signal_connect(view, "load-changed", G_CALLBACK(webViewLoadChanged), kept);
    return *kept;
}

}  // namespace

void keepLoadForRetry(WebKitWebView* view, const std::string& uri, std::function<void()> start) {
    KeptLoad& kept = keptLoadOf(view);
    if (kept.uri != uri) kept.retries = 0;
    kept.uri = uri;
    kept.start = std::move(start);
}

bool retryCancelledLoad(WebKitWebView* view, const char* uri) {
    KeptLoad& kept = keptLoadOf(view);
    if (!uri || kept.uri.empty() || kept.uri != uri || kept.retries >= kCancelledLoadRetries)
        return false;
    ++kept.retries;
    // Starting it keeps it again, replacing `start`: run a copy.
    const std::function<void()> start = kept.start;
    start();
    return true;
}

}  // namespace quillo

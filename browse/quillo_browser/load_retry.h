#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace quillo {

// WebKit opens a connection to the server ahead of a load the browser starts itself, and the
// load takes that connection over. When the server's certificate is refused, the early
// connection is dropped; a load that takes it over in that moment ends as a bare "operation
// was cancelled" instead of the certificate error, and its page would say nothing useful. Such
// a load is started again, a few times at most: a fresh connection meets the refusal itself.

// How many times one address is started again before its failure is shown.
constexpr int kCancelledLoadRetries = 5;

// Keeps how to start the load of `uri` that is about to begin in `view` again: `start` must
// begin it the same way (the same request headers). Starting it again calls this with the
// same address, which keeps the count of tries.
void keepLoadForRetry(WebKitWebView* view, const std::string& uri, std::function<void()> start);

// For a load of `uri` that ended cancelled though nobody stopped it: starts it again if it is
// the kept load and has tries left. True when it did.
bool retryCancelledLoad(WebKitWebView* view, const char* uri);

}  // namespace quillo

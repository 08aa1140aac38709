/*
 * Logs each request a view's resources send. The view's resource-load-started handler creates one
 * Watched per resource. Its handlers add a ResourceExchange to the shared exchanges_ vector for
 * the first request and for each redirect, then fill in that exchange's answer, times and error.
 * Watched refers to its exchange by index, because push_back may move the vector. bytes_ counts
 * logged texts across all resources, and full() stops new resources and new redirect exchanges,
 * while exchanges already started still get their answers.
 */
#include "browse/quillo_browser/resource_log.h"

namespace quillo {
namespace {

// The headers, as the log keeps them; `bytes` counts their texts.
ResourceExchange::Headers headersOf(SoupMessageHeaders* headers, size_t& bytes) {
    // Keeps at most kHeadersKept headers with capped names and values; `bytes` grows by the capped
    // sizes. Null headers give an empty list and add nothing.
    ResourceExchange::Headers all;
    if (!headers) return all;
    SoupMessageHeadersIter each;
    soup_message_headers_iter_init(&each, headers);
    const char *name = nullptr, *value = nullptr;
    while (all.size() < kHeadersKept && soup_message_headers_iter_next(&each, &name, &value)) {
        all.emplace_back(cappedText(name, kHeaderValueLimit), cappedText(value, kHeaderValueLimit));
        bytes += all.back().first.size() + all.back().second.size();
    }
    return all;
}

unsigned millisecondsSince(gint64 monotonicStart) {
    // Microseconds divided down to whole milliseconds, truncated: a 2,500 µs wait gives 2.
    return static_cast<unsigned>((g_get_monotonic_time() - monotonicStart) / 1000);
}

}  // namespace

struct ResourceLog::Watched {
    ResourceLog* log;
    WebKitWebResource* resource;  // held
    // Index into log->exchanges_, moved on by each redirect's start.
    size_t exchange;              // its latest request's
    gint64 requested = 0;         // on the monotonic clock
    // Monotonic time of the latest answer; zero means none yet, which resourceFinished checks.
    gint64 answered = 0;

    ResourceExchange& current() { return log->exchanges_[exchange]; }

    // Starts the exchange of `request`, the resource's first or a redirect's.
    void start(WebKitURIRequest* request, bool document) {
        ResourceExchange sent;
        const char* method = webkit_uri_request_get_http_method(request);
        // A request with no method is logged as GET.
        sent.method = method ? method : "GET";
        sent.address = cappedText(webkit_uri_request_get_uri(request), kAddressLimit);
        log->bytes_ += sent.address.size();
        sent.requestHeaders = headersOf(webkit_uri_request_get_http_headers(request), log->bytes_);
        sent.document = document;
        // Wall-clock milliseconds for the record, while the monotonic `requested` below times
        // durations.
        sent.startedAt = g_get_real_time() / 1000;
        requested = g_get_monotonic_time();
        answered = 0;
        log->exchanges_.push_back(std::move(sent));
        exchange = log->exchanges_.size() - 1;
    }

    void takeAnswer(WebKitURIResponse* response) {
        ResourceExchange& exchanged = current();
        // A zero status code is treated as unknown and leaves status unset.
        if (const guint status = webkit_uri_response_get_status_code(response))
            exchanged.status = status;
        exchanged.responseHeaders =
            headersOf(webkit_uri_response_get_http_headers(response), log->bytes_);
        const char* mime = webkit_uri_response_get_mime_type(response);
        exchanged.mimeType = mime ? mime : "";
        exchanged.contentLength =
            static_cast<long long>(webkit_uri_response_get_content_length(response));
        exchanged.waitMs = millisecondsSince(requested);
        answered = g_get_monotonic_time();
    }

    // Handlers, named after the signal they handle.
    static void resourceSentRequest(WebKitWebResource*, WebKitURIRequest* request,
                                    WebKitURIResponse* redirected, Watched* watched) {
        // No redirect response means the first send: only its headers are replaced by those WebKit
        // actually sent.
        if (!redirected) {
            // The request as it went, with WebKit's headers.
            watched->current().requestHeaders =
                headersOf(webkit_uri_request_get_http_headers(request), watched->log->bytes_);
            return;
        }
        // The redirect's response ends the current exchange, which had no body, so its receive
        // time is zero; the new exchange keeps the document flag.
        watched->takeAnswer(redirected);
        watched->current().receiveMs = 0;
        if (watched->log->full()) return;
        watched->start(request, watched->current().document);
    }

    static void resourceNotifyResponse(WebKitWebResource* resource, GParamSpec*, Watched* watched) {
        // The response may still be unset when notified; nothing is taken then.
        if (WebKitURIResponse* response = webkit_web_resource_get_response(resource))
            watched->takeAnswer(response);
    }

    static void resourceFinished(WebKitWebResource*, Watched* watched) {
        // Only an answered exchange gets a receive time.
        if (watched->answered) watched->current().receiveMs = millisecondsSince(watched->answered);
    }

    static void resourceFailed(WebKitWebResource*, GError* error, Watched* watched) {
        watched->current().error = cappedText(error->message, kErrorLimit);
    }
};

ResourceLog::ResourceLog(WebKitWebView* view) : view_(view) {
    g_signal_connect(view_, "resource-load-started", G_CALLBACK(webViewResourceLoadStarted), this);
}

ResourceLog::~ResourceLog() {
    // Disconnects from the view and every resource before the Watched records are freed, since the
    // handlers hold raw pointers to them, then drops the resource references taken in
    // webViewResourceLoadStarted.
    g_signal_handlers_disconnect_by_data(view_, this);
    for (const auto& watched : watched_) {
        g_signal_handlers_disconnect_by_data(watched->resource, watched.get());
        g_object_unref(watched->resource);
    }
}

void ResourceLog::webViewResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource,
                                             WebKitURIRequest* request, ResourceLog* log) {
    // Once full, a new resource is not watched at all, so none of its requests is logged.
    if (log->full()) return;
    auto watched = std::make_unique<Watched>();
    watched->log = log;
    watched->resource = WEBKIT_WEB_RESOURCE(g_object_ref(resource));
    // The document flag is whether this is the view's main resource when it starts.
    watched->start(request, resource == webkit_web_view_get_main_resource(view));
    Watched* kept = watched.get();
    g_signal_connect(resource, "sent-request", G_CALLBACK(Watched::resourceSentRequest), kept);
    g_signal_connect(resource, "notify::response", G_CALLBACK(Watched::resourceNotifyResponse),
                     kept);
    g_signal_connect(resource, "finished", G_CALLBACK(Watched::resourceFinished), kept);
    g_signal_connect(resource, "failed", G_CALLBACK(Watched::resourceFailed), kept);
    log->watched_.push_back(std::move(watched));
}

}  // namespace quillo

#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "browse/spoof_record.h"

namespace quillo {

// Every request a view sends, as WebKit tells it (see ResourceExchange in spoof_record.h): its
// document's and its resources', each redirect starting the next, with the answer's status and
// headers and the times. For a check's HAR. At most kResourcesKept requests, kHeadersKept headers
// of each, each value cut at kHeaderValueLimit, and kResourceBytesKept bytes of their texts in all:
// past that, later requests are not logged.
class ResourceLog {
public:
    explicit ResourceLog(WebKitWebView* view);
    ~ResourceLog();
    ResourceLog(const ResourceLog&) = delete;
    ResourceLog& operator=(const ResourceLog&) = delete;

    const std::vector<ResourceExchange>& exchanges() const { return exchanges_; }

    struct Watched;  // one resource whose requests are logged

private:
    static void webViewResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource,
                                           WebKitURIRequest* request, ResourceLog* log);

    bool full() const {
        return exchanges_.size() >= kResourcesKept || bytes_ >= kResourceBytesKept;
    }

    WebKitWebView* view_;
    std::vector<ResourceExchange> exchanges_;
    size_t bytes_ = 0;  // of the texts logged
    std::vector<std::unique_ptr<Watched>> watched_;
};

}  // namespace quillo

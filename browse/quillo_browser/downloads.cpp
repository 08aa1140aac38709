#include "browse/quillo_browser/downloads.h"

namespace quillo {
namespace {

// Handlers, named after the signal they handle.

// Should WebKit still ask where the file goes, it is answered "handled" with no file: the
// download is cancelled already, and WebKit's default (a file of the page's choosing) never runs.
gboolean downloadDecideDestination(WebKitDownload* download, gchar*, gpointer) {
    webkit_download_cancel(download);
    return TRUE;
}

void webContextDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(downloadDecideDestination),
                     nullptr);
    webkit_download_cancel(download);
}

}  // namespace

void refuseDownloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(webContextDownloadStarted), nullptr);
}

std::string downloadName(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    const char* suggested =
        response ? webkit_uri_response_get_suggested_filename(response) : nullptr;
    if (suggested && *suggested) return suggested;
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

}  // namespace quillo

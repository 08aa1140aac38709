#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "browse/quillo_browser/error_page.h"
#include "browse/quillo_browser/fetch_site.h"
#include "browse/quillo_browser/journey.h"
#include "browse/quillo_browser/sent_headers.h"
#include "browse/quillo_browser/spoof_log.h"

namespace quillo {

// One web view of the helper's, in a window or a check, and all the helper keeps for it:
//
// - The spoof's navigation. startSpoof loads the target with the header "Referer: referrer",
//   and sends the same Referer, byte for byte, with every request of that navigation's redirect
//   chain. WebKit would apply its referrer policy again on each redirect (cutting the Referer to
//   an origin, or dropping it on a move to http); instead each server redirect is taken over and
//   its destination loaded again here, with the Referer. The helper's module in the web process
//   stops each such redirected request before it is sent and tells what the server answered (its
//   status and Referrer-Policy): see module_messages.h. Taking a redirect over resets WebKit's
//   own count of them, so the chain keeps its own and stops at WebKit's limit with the "too many
//   redirects" page. The chain ends once the first page is committed: that page's subresources,
//   the links followed from it, the windows it opens and what its scripts load have WebKit's own
//   referrer rules. From that page on, the journey is followed (see journey.h) until it settles.
//   WebKit marks a load the helper starts as one no page started (Sec-Fetch-Site "none"); each
//   request of the chain carries instead what a click on a link of the referrer's page would
//   (see fetch_site.h), set by the module as it is sent.
// - A reload of the spoof (see reload) is the spoof again.
// - What the spoof's journey did: its log (see spoof_log.h), with every header each request
//   went with (see sent_headers.h).
// - A load started again: WebKit opens a connection to the server ahead of a load the browser
//   starts itself, and the load takes it over. When the server's certificate is refused, that
//   early connection is dropped, and a load that takes it over in that moment ends as a bare
//   "operation was cancelled" instead of the certificate error. Such a load of the helper's own
//   (the spoof's, or an address typed) is started again, a few times at most: a fresh connection
//   meets the refusal itself.
// - Its error pages (see error_page.h), for every failed load of its main frame: a certificate
//   the system does not trust gives its page, and the page is not loaded.
//
// The view owns its SpoofView, which goes with it; attach makes it, and whoever acts on the
// view is handed it. Needs GTK to be initialised.
class SpoofView {
public:
    static SpoofView& attach(WebKitWebView* view);
    // The view's SpoofView, attached first if it has none.
    static SpoofView& of(WebKitWebView* view);

    WebKitWebView* view() const { return view_; }
    SpoofLog& log() { return log_; }

    // `referrer`: the Referer's value; none: the chain's requests carry no Referer, as an
    // address typed (the control of a comparison), and are followed and logged the same way.
    // `settleMs` is the journey's quiet time (see journey.h), `mostRefreshWaitMs` the longest meta
    // refresh delay it waits for.
    void startSpoof(const std::string& target, std::optional<std::string> referrer,
                    guint settleMs = kDefaultSettleMs,
                    guint mostRefreshWaitMs = kMostRefreshWaitMs);
    // The longest a window's journey waits for a meta refresh's own delay.
    static constexpr guint kMostRefreshWaitMs = 60 * 1000;
    const Journey& journey() const { return journey_; }
    // The target of the latest spoof, as it was handed over; empty: none.
    const std::string& target() const { return target_; }
    // Loads an address the user gave (the address bar), started again like the spoof's loads.
    void loadTyped(const std::string& uri);
    // The user's reload of the page. While the view still shows the spoof's journey (the user
    // has not gone on from it: see SpoofLog::navigatedAway), its failure page included, the
    // reload is the spoof again: its target is loaded anew with the same Referer, its chain
    // followed and its journey logged afresh, as the first time. WebKit's own reload would
    // send the Referer with "Sec-Fetch-Site: none", as for an address typed, and only for the
    // page shown, skipping the redirects the target's server chose for that Referer. A reload
    // of a page the user went on to is WebKit's own.
    void reload();
    // Shows, in the view's own page, what went wrong, and logs it as the spoof's failure.
    void showError(const char* uri, LoadProblem problem, const std::string& detail = {});
    // Cancels what is still asked of the view's page (the reads of its landed page, a redirect
    // announced to its module), as a check that has ended lets go of it; the answers that still
    // come change nothing.
    void cancelPageWork();
    // The cancellable of the work asked of the view's page now.
    GCancellable* pageWork() const { return pageWork_; }

    SpoofView(const SpoofView&) = delete;
    SpoofView& operator=(const SpoofView&) = delete;
    ~SpoofView();

private:
    explicit SpoofView(WebKitWebView* view)
        : view_(view),
          pageWork_(g_cancellable_new()),
          journey_(view, log_),
          sentHeaders_(view, log_) {}

    void loadWithReferer(const std::string& uri);
    void announceRequest(const char* address);
    void followRedirect(const std::string& destination, std::optional<unsigned> status,
                        std::optional<std::string> policy);
    // Keeps how to start the load of `uri` again; starting it again keeps the count of tries.
    void keepForRetry(const std::string& uri, std::function<void()> start);
    bool retryCancelled(const char* uri);
    bool showPageForBlockedPort();
    LoadProblem problemOf(const GError* error) const;

    // Handlers, named after the signal they handle.
    static void webViewLoadChanged(WebKitWebView*, WebKitLoadEvent, SpoofView*);
    static gboolean webViewDecidePolicy(WebKitWebView*, WebKitPolicyDecision*,
                                        WebKitPolicyDecisionType, SpoofView*);
    static gboolean webViewUserMessageReceived(WebKitWebView*, WebKitUserMessage*, SpoofView*);
    static gboolean webViewLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, SpoofView*);
    static gboolean webViewLoadFailedWithTlsErrors(WebKitWebView*, gchar*, GTlsCertificate*,
                                                   GTlsCertificateFlags, SpoofView*);
    static void redirectAnnounced(GObject*, GAsyncResult*, gpointer);
    WebKitWebView* view_;  // not held: it holds this
    GCancellable* pageWork_;
    SpoofLog log_;
    Journey journey_;
    SentHeaders sentHeaders_;

    // The spoof as it was started, for a reload.
    std::string target_;
    guint settleMs_ = kDefaultSettleMs;
    guint mostRefreshWaitMs_ = kMostRefreshWaitMs;

    // The spoof's chain.
    std::optional<std::string> referrer_;
    bool inChain_ = false;            // until the spoof's first page is committed
    bool ownLoadStarting_ = false;    // a load of the helper's own, which does not end the chain
    bool usersLoadStarting_ = false;  // an address the user typed, which ends the journey
    // The Sec-Fetch-Site of the chain's latest request; none: WebKit's own.
    std::optional<FetchSite> chainSite_;
    // The destination of the chain's redirect the module was asked to stop, until it is
    // followed; empty: none.
    std::string announcedRedirect_;
    // Redirects followed in the current navigation: the spoof's chain, whose redirects are
    // followed here over several loads, or else one load of the engine's.
    int redirects_ = 0;

    // The load kept to start again, and its tries so far.
    std::string keptUri_;  // empty: none kept
    std::function<void()> restart_;
    int retries_ = 0;

    // The address whose refused certificate's page shows.
    std::string refusedCertificateUri_;
};

}  // namespace quillo

#include "browse/quillo_browser/spoof_view.h"

#include <memory>
#include <optional>
#include <utility>

#include "browse/http_names.h"
#include "browse/quillo_browser/fetch_site.h"
#include "browse/quillo_browser/module_messages.h"
#include "browse/quillo_browser/view_hold.h"
#include "browse/web_address.h"

namespace quillo {
namespace {

constexpr char kOwnerKey[] = "quillo-spoof-view";
// How many times one address is started again before its failure is shown.
constexpr int kCancelledLoadRetries = 5;

// A redirect the page's module was asked to stop, and the decision that waits on its answer.
// The view is held until that answer has come (see view_hold.h), and so is its SpoofView.
struct Announced {
    Announced(WebKitWebView* held, SpoofView* of, WebKitPolicyDecision* waiting, GCancellable* work)
        : view(holdViewForAnswer(held)),
          spoof(of),
          decision(WEBKIT_POLICY_DECISION(g_object_ref(waiting))),
          cancellable(G_CANCELLABLE(g_object_ref(work))) {}
    ~Announced() {
        g_object_unref(cancellable);
        g_object_unref(decision);
        releaseViewLater(view);
    }
    Announced(const Announced&) = delete;
    Announced& operator=(const Announced&) = delete;

    WebKitWebView* view;
    SpoofView* spoof;
    WebKitPolicyDecision* decision;
    GCancellable* cancellable;
};

}  // namespace

SpoofView& SpoofView::attach(WebKitWebView* view) {
    auto* spoof = new SpoofView(view);
    // The view owns it; its handlers go before it does.
    g_object_set_data_full(G_OBJECT(view), kOwnerKey, spoof,
                           [](gpointer data) { delete static_cast<SpoofView*>(data); });
    g_signal_connect(view, "load-changed", G_CALLBACK(webViewLoadChanged), spoof);
    g_signal_connect(view, "decide-policy", G_CALLBACK(webViewDecidePolicy), spoof);
    g_signal_connect(view, "user-message-received", G_CALLBACK(webViewUserMessageReceived), spoof);
    g_signal_connect(view, "load-failed", G_CALLBACK(webViewLoadFailed), spoof);
    g_signal_connect(view, "load-failed-with-tls-errors",
                     G_CALLBACK(webViewLoadFailedWithTlsErrors), spoof);
    return *spoof;
}

SpoofView::~SpoofView() {
    g_cancellable_cancel(pageWork_);
    g_object_unref(pageWork_);
}

void SpoofView::cancelPageWork() {
    journey_.stop();
    g_cancellable_cancel(pageWork_);
    g_object_unref(pageWork_);
    pageWork_ = g_cancellable_new();
}

SpoofView& SpoofView::of(WebKitWebView* view) {
    auto* spoof = static_cast<SpoofView*>(g_object_get_data(G_OBJECT(view), kOwnerKey));
    return spoof ? *spoof : attach(view);
}

void SpoofView::startSpoof(const std::string& target, std::optional<std::string> referrer,
                           guint settleMs, guint mostRefreshWaitMs) {
    journey_.prepare(settleMs, mostRefreshWaitMs);
    target_ = target;
    settleMs_ = settleMs;
    mostRefreshWaitMs_ = mostRefreshWaitMs;
    referrer_ = std::move(referrer);
    inChain_ = true;
    redirects_ = 0;
    announcedRedirect_.clear();
    chainSite_.reset();
    logSpoofStart(log_);
    loadWithReferer(target);
}

void SpoofView::loadTyped(const std::string& uri) {
    keepForRetry(uri, [this, uri] { webkit_web_view_load_uri(view_, uri.c_str()); });
    usersLoadStarting_ = true;
    webkit_web_view_load_uri(view_, uri.c_str());
}

void SpoofView::reload() {
    if (log_.stage == SpoofLog::Stage::None || log_.navigatedAway || target_.empty())
        return webkit_web_view_reload(view_);
    // What is still asked of the page shown is let go of: its answers are not the new spoof's.
    cancelPageWork();
    startSpoof(std::string(target_), referrer_, settleMs_, mostRefreshWaitMs_);
}

void SpoofView::showError(const char* uri, LoadProblem problem, const std::string& detail) {
    // The journey ends with its failure.
    journey_.stop();
    logFailure(log_, problemSummary(problem, detail));
    webkit_web_view_load_alternate_html(view_, errorPageHtml(uri, problem, detail).c_str(), uri,
                                        nullptr);
}

void SpoofView::loadWithReferer(const std::string& uri) {
    keepForRetry(uri, [this, uri] { loadWithReferer(uri); });
    ownLoadStarting_ = true;
    g_autoptr(WebKitURIRequest) request = webkit_uri_request_new(uri.c_str());
    // Only an HTTP request has headers.
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request))
        if (referrer_) soup_message_headers_replace(headers, kRefererHeader, referrer_->c_str());
    logHop(log_, request, log_.hops.empty() ? HopKind::Target : HopKind::Redirect);
    webkit_web_view_load_request(view_, request);
    // After the load has started: a view gets its web process with its first load.
    announceRequest(webkit_uri_request_get_uri(request));
}

// Tells the page's module of the request just started, and the Sec-Fetch-Site it is to carry: a
// click's on a link of the referrer's page (see module_messages.h).
void SpoofView::announceRequest(const char* address) {
    // A message's text is UTF-8; the helper's own referrer always is (see referer_value.h), and
    // a request with another one keeps WebKit's value.
    // A typed address's request is WebKit's own.
    if (!referrer_ || !g_utf8_validate(referrer_->data(), referrer_->size(), nullptr)) return;
    chainSite_ = fetchSiteOf(*referrer_, address, chainSite_);
    GVariant* request = g_variant_new(kSpoofRequestType, address, referrer_->c_str(),
                                      chainSite_ ? fetchSiteValue(*chainSite_) : "");
    webkit_web_view_send_message_to_page(view_, webkit_user_message_new(kSpoofRequest, request),
                                         nullptr, nullptr, nullptr);
}

// Follows a redirect of the chain: logs what the server answered (when known), and loads its
// destination again, with the Referer.
void SpoofView::followRedirect(const std::string& destination, std::optional<unsigned> status,
                               std::optional<std::string> policy) {
    logRedirect(log_, status, std::move(policy));
    loadWithReferer(destination);
}

void SpoofView::keepForRetry(const std::string& uri, std::function<void()> start) {
    if (keptUri_ != uri) retries_ = 0;
    keptUri_ = uri;
    restart_ = std::move(start);
}

// For a load of `uri` that ended cancelled though nobody stopped it: starts it again if it is
// the kept load and has tries left.
bool SpoofView::retryCancelled(const char* uri) {
    if (!uri || keptUri_.empty() || keptUri_ != uri || retries_ >= kCancelledLoadRetries)
        return false;
    ++retries_;
    // Starting it keeps it again, replacing restart_: run a copy.
    const std::function<void()> start = restart_;
    start();
    return true;
}

// WebKit refuses to load an http(s) address on some ports that other protocols use (25 for mail,
// say) without a failure: the view commits an empty page instead. For a load of the spoof's
// chain that did so, shows the page for it.
bool SpoofView::showPageForBlockedPort() {
    if (!inChain_ || keptUri_.empty() ||
        g_strcmp0(webkit_web_view_get_uri(view_), "about:blank") != 0)
        return false;
    // Only an address that names its port can name a blocked one.
    g_autoptr(GUri) wanted = g_uri_parse(keptUri_.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!wanted || g_uri_get_port(wanted) == -1 || !isWebAddress(keptUri_)) return false;
    const std::string uri = keptUri_;
    showError(uri.c_str(), LoadProblem::PortNotAllowed);
    return true;
}

LoadProblem SpoofView::problemOf(const GError* error) const {
    return quillo::problemOf(error, redirects_ >= kEngineRedirectLimit);
}

// Handlers, named after the signal they handle.

void SpoofView::webViewLoadChanged(WebKitWebView*, WebKitLoadEvent event, SpoofView* spoof) {
    if (event == WEBKIT_LOAD_COMMITTED && spoof->showPageForBlockedPort()) return;
    SpoofLog& log = spoof->log_;
    Journey& journey = spoof->journey_;
    switch (event) {
        case WEBKIT_LOAD_STARTED: {
            const bool usersOwn = std::exchange(spoof->usersLoadStarting_, false);
            // Each load of the chain is one started here; the chain keeps its count.
            if (!spoof->inChain_) spoof->redirects_ = 0;
            if (journey.following())
                journey.loadStarted(usersOwn);
            else if (!spoof->inChain_ && log.stage != SpoofLog::Stage::None &&
                     log.stage != SpoofLog::Stage::Loading && log.stage != SpoofLog::Stage::Failed)
                logNavigatedAway(log);
            break;
        }
        case WEBKIT_LOAD_REDIRECTED:
            // The chain's redirects are counted as they are taken over.
            if (!spoof->inChain_) ++spoof->redirects_;
            break;
        case WEBKIT_LOAD_COMMITTED:
            if (log.stage == SpoofLog::Stage::Failed) {
                logFailurePageCommitted(log);
            } else if (spoof->inChain_ && log.stage == SpoofLog::Stage::Loading) {
                // The spoof's page: the journey goes on from here.
                logLanding(spoof->view_, log);
                journey.firstPageCommitted(spoof->pageWork_);
            } else if (journey.following()) {
                journey.committed(spoof->pageWork_);
            } else if (log.stage == SpoofLog::Stage::Loading) {
                // The user's own navigation took the chain's place before it landed.
                logNavigatedAway(log);
            }
            // A page has come: the chain is over, and a later cancelled load is another one.
            spoof->inChain_ = false;
            spoof->keptUri_.clear();
            spoof->restart_ = nullptr;
            break;
        case WEBKIT_LOAD_FINISHED:
            if (log.stage == SpoofLog::Stage::FailurePageShown)
                logFailurePageLoaded(log);
            else
                journey.finished(spoof->pageWork_);
            break;
    }
}

gboolean SpoofView::webViewDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, SpoofView* spoof) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    spoof->journey_.navigationDecided(action);
    if (!spoof->inChain_) return FALSE;
    if (!webkit_navigation_action_is_redirect(action)) {
        // Any navigation but the helper's own load (one the user started before the spoof's
        // page came, say) ends the chain.
        spoof->inChain_ = spoof->ownLoadStarting_;
        spoof->ownLoadStarting_ = false;
        return FALSE;
    }
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (++spoof->redirects_ > kEngineRedirectLimit) {
        webkit_policy_decision_ignore(decision);
        logRedirect(spoof->log_, std::nullopt, std::nullopt);
        spoof->inChain_ = false;
        spoof->showError(uri, LoadProblem::TooManyRedirects);
        return TRUE;
    }
    spoof->announcedRedirect_ = uri;
    webkit_web_view_send_message_to_page(
        view, webkit_user_message_new(kTakeRedirect, g_variant_new(kTakeRedirectType, uri)),
        spoof->pageWork_, redirectAnnounced,
        new Announced(view, spoof, decision, spoof->pageWork_));
    return TRUE;
}

// The page's module has heard of the redirect (see module_messages.h): it is allowed, and the
// module stops it before it is sent. With no module, it is refused here and followed at once.
// The view is held until this answer has come (see view_hold.h), and so is its SpoofView.
void SpoofView::redirectAnnounced(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Announced> announced(static_cast<Announced*>(data));
    g_autoptr(WebKitUserMessage) reply =
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    WebKitPolicyDecision* decision = announced->decision;
    if (reply) return webkit_policy_decision_use(decision);
    webkit_policy_decision_ignore(decision);
    // Let go of: nobody follows the chain any more.
    if (g_cancellable_is_cancelled(announced->cancellable)) return;
    SpoofView* spoof = announced->spoof;
    const std::string destination = std::move(spoof->announcedRedirect_);
    spoof->announcedRedirect_.clear();
    if (spoof->inChain_ && !destination.empty())
        spoof->followRedirect(destination, std::nullopt, std::nullopt);
}

gboolean SpoofView::webViewUserMessageReceived(WebKitWebView*, WebKitUserMessage* message,
                                               SpoofView* spoof) {
    const char* name = webkit_user_message_get_name(message);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (g_strcmp0(name, kSpoofRequestSent) == 0) {
        const std::optional<SpoofRequestSentMessage> sent = readSpoofRequestSent(parameters);
        if (!sent) return FALSE;
        logFetchSite(spoof->log_, sent->address,
                     sent->fetchSite.empty() ? std::nullopt : std::optional(sent->fetchSite));
        return TRUE;
    }
    if (g_strcmp0(name, kRedirectTaken) != 0) return FALSE;
    std::optional<RedirectTakenMessage> taken = readRedirectTaken(parameters);
    if (!taken) return FALSE;
    // Only the redirect announced here, while the chain still runs.
    if (spoof->inChain_ && !spoof->announcedRedirect_.empty() &&
        spoof->announcedRedirect_ == taken->destination) {
        spoof->announcedRedirect_.clear();
        spoof->followRedirect(taken->destination, taken->status, std::move(taken->referrerPolicy));
    }
    return TRUE;
}

gboolean SpoofView::webViewLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                      SpoofView* spoof) {
    // Not failures the user should see: a load stopped or replaced by another one, or handed
    // over to the media player or to a download; or the cancelled end of a load whose refused
    // certificate has already shown its page (that page would otherwise be replaced).
    const std::string& refused = spoof->refusedCertificateUri_;
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && !refused.empty() &&
         refused == (uri ? uri : "")) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
        return FALSE;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && spoof->retryCancelled(uri))
        return TRUE;
    const LoadProblem problem = spoof->problemOf(error);
    spoof->showError(uri, problem, problem == LoadProblem::Other ? error->message : "");
    return TRUE;
}

gboolean SpoofView::webViewLoadFailedWithTlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                                   GTlsCertificateFlags errors, SpoofView* spoof) {
    spoof->refusedCertificateUri_ = uri ? uri : "";
    spoof->showError(uri, LoadProblem::Certificate, certificateFaults(errors));
    return TRUE;
}

}  // namespace quillo

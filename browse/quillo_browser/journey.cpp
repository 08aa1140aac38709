/*
 * Follows a spoof's main frame from its first committed page through every move the page makes by
 * itself, and logs each hop. navigationDecided records what was asked for, and loadStarted tells a
 * user's navigation, which ends the journey, from the page's own. The main resource's request then
 * classifies the move as a form, a meta refresh or a script, and its sent-request signal logs each
 * request and redirect. When a page finishes, it is read and a quiet time is waited out; then the
 * session's cookie names close the log. The state runs Off, OnPage, Leaving, Moving, OnPage,
 * Settling, and stop() returns it to Off. Each stop() bumps generation_, so answers to reads
 * started before it are dropped.
 */
#include "browse/quillo_browser/journey.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "browse/http_names.h"
#include "browse/quillo_browser/page_reading.h"
#include "browse/web_address.h"

namespace quillo {
namespace {

// Equal text matches at once. Otherwise both addresses must have a browserForm and the same one;
// when `a` has none, they differ.
bool sameAddress(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const std::optional<std::string> form = browserForm(a);
    return form && form == browserForm(b);
}

// The Refresh header of the page just committed, if any.
std::optional<std::string> refreshHeaderOf(WebKitWebView* view) {
    // Any missing link in the chain (no main resource, response or headers) means no Refresh
    // header.
    WebKitWebResource* page = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = page ? webkit_web_resource_get_response(page) : nullptr;
    SoupMessageHeaders* headers =
        response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* refresh = headers ? soup_message_headers_get_one(headers, kRefreshHeader) : nullptr;
    if (!refresh) return std::nullopt;
    return std::string(refresh);
}

std::optional<std::string> headerOf(WebKitURIRequest* request, const char* name) {
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

// The handler stays connected for the Journey's whole life but acts only while Leaving.
Journey::Journey(WebKitWebView* view, SpoofLog& log) : view_(view), log_(log) {
    g_signal_connect(view_, "resource-load-started", G_CALLBACK(webViewResourceLoadStarted), this);
}

// stop() removes the quiet timer and the watched resource's handler before the view's handlers go.
Journey::~Journey() {
    stop();
    g_signal_handlers_disconnect_by_data(view_, this);
}

// stop() first, so a timer or a pending read of an earlier journey cannot reach this one; movedOn_
// counts this journey's hops from zero.
void Journey::prepare(guint settleMs, guint mostRefreshWaitMs) {
    stop();
    settleMs_ = settleMs;
    mostRefreshWaitMs_ = mostRefreshWaitMs;
    movedOn_ = 0;
}

void Journey::stop() {
    // Async reads capture the generation they started in and drop their answer when it no longer
    // matches.
    ++generation_;
    state_ = State::Off;
    if (quietTimer_) g_source_remove(quietTimer_);
    quietTimer_ = 0;
    g_clear_object(&settleWork_);
    refresh_.reset();
    asked_.clear();
    lastAsked_.reset();
    unwatchResource();
}

void Journey::firstPageCommitted(GCancellable* work) {
    state_ = State::OnPage;
    onFirstPage_ = true;
    // Decisions made before the first page committed are not the journey's.
    asked_.clear();
    lastAsked_.reset();
    pageCommitted(work);
}

void Journey::pageCommitted(GCancellable* work) {
    // The HTTP header is read at commit; pageRead may replace it with a refresh the document
    // itself states.
    refresh_.reset();
    if (const std::optional<std::string> header = refreshHeaderOf(view_))
        refresh_ = refreshOf(*header);
    const bool first = onFirstPage_;
    const unsigned generation = generation_;
    readDocumentReferrer(view_, work, [this, first, generation](std::optional<std::string> read) {
        if (generation == generation_) logDocumentReferrer(log_, std::move(read), first);
    });
}

void Journey::navigationDecided(WebKitNavigationAction* action) {
    if (state_ == State::Off) return;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri) return;
    const Asked asked{webkit_navigation_action_get_navigation_type(action),
                      webkit_navigation_action_is_user_gesture(action) != FALSE};
    // Keyed by address: a later decision for the same address replaces an earlier one, while
    // lastAsked_ keeps whichever came last.
    asked_[uri] = asked;
    lastAsked_ = asked;
}

// A click, a reload, back or forward: the user's own; what a page asks for by itself is not.
bool Journey::isUsers(const Asked& asked) {
    // A link click counts as the user's even without a gesture; OTHER with a gesture is the
    // user's; a form submitted without a gesture is the page's.
    return asked.userGesture || (asked.type != WEBKIT_NAVIGATION_TYPE_OTHER &&
                                 asked.type != WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED);
}

// The main frame's load has started; WebKit tells its address with its document's request (see
// webViewResourceLoadStarted), or not at all for a page kept in its back-forward cache.
void Journey::loadStarted(bool usersOwn) {
    if (state_ == State::Off) return;
    // With no decision recorded, the load is taken as the user's.
    if (usersOwn || !lastAsked_ || isUsers(*lastAsked_)) {
        // The journey ends where it was.
        stop();
        logNavigatedAway(log_);
        return;
    }
    // A page that is moving on has not settled, so its quiet time no longer runs.
    if (quietTimer_) g_source_remove(quietTimer_);
    quietTimer_ = 0;
    state_ = State::Leaving;
}

void Journey::webViewResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource,
                                         WebKitURIRequest* request, Journey* journey) {
    // Only the main frame's document request is classified, and only after loadStarted set
    // Leaving.
    if (journey->state_ != State::Leaving || resource != webkit_web_view_get_main_resource(view))
        return;
    const char* uri = webkit_uri_request_get_uri(request);
    // A form is recognised only when the request's address is the one decided on; otherwise a load
    // to the refresh address counts as a meta refresh with its delay, and anything else as a
    // script's.
    const auto asked = uri ? journey->asked_.find(uri) : journey->asked_.end();
    const bool form = asked != journey->asked_.end() &&
                      asked->second.type == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED;
    const std::optional<Refresh> refresh = journey->refresh_;
    journey->asked_.clear();
    journey->lastAsked_.reset();
    if (form)
        journey->moveOn(request, HopKind::Form, std::nullopt);
    else if (uri && refresh && sameAddress(refresh->address, uri))
        journey->moveOn(request, HopKind::MetaRefresh, refresh->delayMs);
    else
        journey->moveOn(request, HopKind::Script, std::nullopt);
    // Runs after moveOn: when moveOn stopped at the limit, the state is Off and no resource is
    // watched.
    journey->watchResource(resource);
}

void Journey::moveOn(WebKitURIRequest* request, HopKind kind, std::optional<unsigned> delayMs) {
    // The limit counts every hop in the log, including redirects and the hops of earlier pages.
    if (log_.hops.size() >= kMostJourneyRequests) {
        stop();
        // A loop of server redirects ends by WebKit's own limit, with its page; a page that keeps
        // moving on by itself is stopped here.
        if (kind != HopKind::Redirect) webkit_web_view_stop_loading(view_);
        logUnsettled(log_, "The journey did not settle: the page moved on past " +
                               std::to_string(kMostJourneyRequests) + " requests.");
        return;
    }
    const char* uri = webkit_uri_request_get_uri(request);
    const char* method = webkit_uri_request_get_http_method(request);
    logMovedOn(log_, method ? method : "GET", uri ? uri : "", kind, delayMs);
    // Hops of this journey alone; prepare() zeroes it, stop() does not.
    ++movedOn_;
    state_ = State::Moving;
    refresh_.reset();
}

// Each request of the document, as WebKit sent it: the first, and one for each redirect.
void Journey::resourceSentRequest(WebKitWebResource*, WebKitURIRequest* request,
                                  WebKitURIResponse* redirected, Journey* journey) {
    if (journey->state_ != State::Moving) return;
    // A redirect logs its status and Referrer-Policy, then becomes a hop. When that hop hit the
    // limit, the state is Off and the request's headers are not logged.
    if (redirected) {
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(redirected);
        const char* policy =
            headers ? soup_message_headers_get_list(headers, kReferrerPolicyHeader) : nullptr;
        logRedirect(journey->log_, webkit_uri_response_get_status_code(redirected),
                    policy ? std::optional<std::string>(policy) : std::nullopt);
        journey->moveOn(request, HopKind::Redirect, std::nullopt);
        if (journey->state_ != State::Moving) return;
    }
    logSent(journey->log_, headerOf(request, kRefererHeader), headerOf(request, kFetchSiteHeader));
}

void Journey::watchResource(WebKitWebResource* resource) {
    unwatchResource();
    if (state_ != State::Moving) return;
    // The reference keeps the resource alive while its handler is connected; unwatchResource drops
    // both.
    watched_ = WEBKIT_WEB_RESOURCE(g_object_ref(resource));
    g_signal_connect(watched_, "sent-request", G_CALLBACK(resourceSentRequest), this);
}

void Journey::unwatchResource() {
    if (!watched_) return;
    g_signal_handlers_disconnect_by_data(watched_, this);
    g_clear_object(&watched_);
}

void Journey::committed(GCancellable* work) {
    // Leaving with no main-resource request seen since loadStarted.
    if (state_ == State::Leaving) {
        // A page kept in WebKit's back-forward cache: no request of the journey's.
        stop();
        logNavigatedAway(log_);
        return;
    }
    if (state_ != State::Moving) return;
    unwatchResource();
    logLanding(view_, log_);
    state_ = State::OnPage;
    onFirstPage_ = false;
    pageCommitted(work);
}

void Journey::finished(GCancellable* work) {
    if (state_ != State::OnPage) return;
    const unsigned generation = generation_;
    // A reference is taken for the callback, since pageRead may keep `work` for the quiet timer.
    GCancellable* kept = G_CANCELLABLE(g_object_ref(work));
    readLoadedPage(view_, work, [this, generation, kept](PageRead read) {
        if (generation == generation_) pageRead(std::move(read), kept);
        g_object_unref(kept);
    });
}

void Journey::pageRead(PageRead read, GCancellable* work) {
    if (state_ != State::OnPage) return;
    if (read.refresh) refresh_ = refreshOf(*read.refresh);
    // The document referrer is logged from this read only when the read at commit has not logged
    // it already.
    if (onFirstPage_ && !log_.documentReferrer)
        logDocumentReferrer(log_, read.documentReferrer, true);
    else if (!onFirstPage_ && !log_.landingDocumentReferrer)
        logDocumentReferrer(log_, read.documentReferrer, false);
    logPageRead(log_, std::move(read));
    state_ = State::Settling;
    if (settleMs_ == 0) return settle(work);
    guint wait = settleMs_;
    // A meta refresh's own delay is waited for.
    if (refresh_ && refresh_->delayMs <= mostRefreshWaitMs_)
        wait = std::max<guint>(wait, refresh_->delayMs + settleMs_);
    // Any earlier reference is released, so that settleWork_ holds exactly one.
    g_clear_object(&settleWork_);
    settleWork_ = G_CANCELLABLE(g_object_ref(work));
    quietTimer_ = g_timeout_add(wait, quietTimePassed, this);
}

gboolean Journey::quietTimePassed(gpointer data) {
    auto* journey = static_cast<Journey*>(data);
    journey->quietTimer_ = 0;
    // The reference taken in pageRead passes to this call and is released after settle.
    GCancellable* work = journey->settleWork_;
    journey->settleWork_ = nullptr;
    journey->settle(work);
    g_object_unref(work);
    return G_SOURCE_REMOVE;
}

// Nothing moved the page on: the cookies its session holds end the journey's log. Later
// navigations are not the journey's.
void Journey::settle(GCancellable* work) {
    // The callback holds a reference to the log alone, not to this Journey.
    stop();
    SpoofLog& log = log_;
    readCookieNames(view_, work,
                    [&log](std::vector<std::string> names) { logSettled(log, std::move(names)); });
}

// "5", "5; url=/next", "0;URL='https://x.example/'": the delay, and where it goes (the page itself
// when no address is given), resolved against the page's address.
std::optional<Journey::Refresh> Journey::refreshOf(const std::string& content) const {
    size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < content.size() && std::isspace(static_cast<unsigned char>(content[at]))) ++at;
    };
    skipBlanks();
    const size_t number = at;
    while (at < content.size() &&
           (std::isdigit(static_cast<unsigned char>(content[at])) || content[at] == '.'))
        ++at;
    if (at == number) return std::nullopt;
    const double seconds = std::strtod(content.substr(number, at - number).c_str(), nullptr);
    // The negated test also refuses NaN; more than a day is refused.
    if (!(seconds >= 0) || seconds > 86400) return std::nullopt;
    skipBlanks();
    if (at < content.size() && (content[at] == ';' || content[at] == ',')) ++at;
    skipBlanks();
    if (g_ascii_strncasecmp(content.c_str() + at, "url", 3) == 0) {
        size_t equals = at + 3;
        while (equals < content.size() && std::isspace(static_cast<unsigned char>(content[equals])))
            ++equals;
        if (equals < content.size() && content[equals] == '=') at = equals + 1;
    }
    skipBlanks();
    std::string target = content.substr(at);
    if (!target.empty() && (target.front() == '\'' || target.front() == '"')) {
        const char quote = target.front();
        // An unclosed quote keeps the rest of the text: "'abc" gives "abc".
        target = target.substr(1, target.find(quote, 1) - 1);
    }
    const char* page = webkit_web_view_get_uri(view_);
    std::string address = page ? page : "";
    // An empty target, or one that does not resolve, leaves the page's own address.
    if (!target.empty() && page) {
        g_autofree char* resolved =
            g_uri_resolve_relative(page, target.c_str(), G_URI_FLAGS_NONE, nullptr);
        if (resolved) address = resolved;
    }
    // The delay is truncated to whole milliseconds.
    return Refresh{static_cast<unsigned>(seconds * 1000), address};
}

}  // namespace quillo

#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <optional>
#include <string>

#include "browse/helper_bus.h"
#include "browse/quillo_browser/spoof_log.h"

namespace quillo {

// The most requests of one journey, WebKit's own limit for redirects: a page that keeps moving
// on ends there, unsettled.
constexpr size_t kMostJourneyRequests = 20;

// What a spoof's view does once the spoof's first page has come (see browse/spoof_record.h): it
// follows each navigation of the main frame that no person started (a meta refresh, a script's, a
// form a script submits, and the server redirects WebKit follows for them), writing each request
// into the log with how it was reached and the Referer and Sec-Fetch-Site WebKit sent with it,
// until the journey settles: its page has loaded and nothing moved it on for the quiet time. A
// meta refresh's own delay is waited for too, up to a bound. The user's own navigation (a click,
// an address typed, a reload, back or forward) ends the journey where it was. The view's
// SpoofView owns its Journey and hands it the view's events.
class Journey {
public:
    Journey(WebKitWebView* view, SpoofLog& log);
    ~Journey();
    Journey(const Journey&) = delete;
    Journey& operator=(const Journey&) = delete;

    // With each spoof, before its first request: `settleMs` is its quiet time (0: the journey
    // ends at its first page's load), `mostRefreshWaitMs` the longest meta refresh delay waited
    // for.
    void prepare(guint settleMs, guint mostRefreshWaitMs);
    // Follows it on from its first page, just committed.
    void firstPageCommitted(GCancellable* work);
    // Follows no more: the view's page is let go of, the journey failed, or the spoof starts
    // again.
    void stop();
    bool following() const { return state_ != State::Off; }
    // How many requests the journey made past its spoof's chain.
    size_t movedOn() const { return movedOn_; }

    // The view's events, while following. `usersOwn`: a load the user asked the window for.
    void navigationDecided(WebKitNavigationAction* action);
    void loadStarted(bool usersOwn);
    void committed(GCancellable* work);
    void finished(GCancellable* work);

private:
    enum class State { Off, OnPage, Leaving, Moving, Settling };
    // How a navigation was asked for, as WebKit decided it.
    struct Asked {
        WebKitNavigationType type;
        bool userGesture;
    };
    // A page's refresh: its delay and where it goes.
    struct Refresh {
        unsigned delayMs;
        std::string address;
    };

    void moveOn(WebKitURIRequest* request, HopKind kind, std::optional<unsigned> delayMs);
    void pageCommitted(GCancellable* work);
    void pageRead(PageRead read, GCancellable* work);
    void settle(GCancellable* work);
    void watchResource(WebKitWebResource* resource);
    void unwatchResource();
    std::optional<Refresh> refreshOf(const std::string& content) const;
    static bool isUsers(const Asked& asked);
    static gboolean quietTimePassed(gpointer journey);

    // Handlers, named after the signal they handle.
    static void webViewResourceLoadStarted(WebKitWebView*, WebKitWebResource*, WebKitURIRequest*,
                                           Journey* journey);
    static void resourceSentRequest(WebKitWebResource*, WebKitURIRequest*, WebKitURIResponse*,
                                    Journey* journey);

    WebKitWebView* view_;
    SpoofLog& log_;
    State state_ = State::Off;
    guint settleMs_ = kDefaultSettleMs;
    guint mostRefreshWaitMs_ = 0;
    bool onFirstPage_ = false;
    size_t movedOn_ = 0;
    guint quietTimer_ = 0;
    GCancellable* settleWork_ = nullptr;  // the work the quiet timer's settling is given
    unsigned generation_ = 0;  // counted up by stop(): an answer of an earlier page changes nothing
    std::optional<Refresh> refresh_;        // the current page's
    std::map<std::string, Asked> asked_;    // by address, since the journey last moved
    std::optional<Asked> lastAsked_;        // the latest of them
    WebKitWebResource* watched_ = nullptr;  // the document of the journey's latest request (held)
};

}  // namespace quillo

#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browse/quillo_browser/page_reading.h"
#include "browse/spoof_record.h"

namespace quillo {

// Those told after every change of a spoof's log (the window's "What was sent", a check): each
// is added with what to do and taken off by the id it got. One may take itself or another off
// while they are told; one taken off is not told any more.
class LogWatchers {
public:
    using Id = unsigned;

    Id add(std::function<void()> told);
    void remove(Id id);
    void tell();

private:
    std::vector<std::pair<Id, std::function<void()>>> watchers_;
    Id last_ = 0;
};

// A spoof's record (see browse/spoof_record.h) as its view writes it: each request of its
// journey, then the page it settled on (or its failure), with how far it has got. Kept in the
// view's state; a view that no spoof was loaded in keeps an empty one. What the page hands back
// is capped as the record's limits say. The view's navigation (spoof_view.h) and journey
// (journey.h) call the steps below, and each step tells the watchers.
struct SpoofLog : SpoofRecord {
    enum class Stage {
        None,
        Loading,   // a request of the journey is under way
        Landed,    // a page of the journey has come, and is loading
        Settling,  // it has loaded, and nothing has moved it on yet
        Failed,
        FailurePageShown,
        Done,  // settled, failed, or ended by the user's own navigation
    };
    Stage stage = Stage::None;
    // The user went on to another page (or reloaded): what shows now is not the spoof's.
    bool navigatedAway = false;
    gint64 startedAt = 0;  // the journey's start, on the monotonic clock (microseconds)
    LogWatchers watchers;

    bool done() const { return stage == Stage::Done; }
};

void logSpoofStart(SpoofLog& log);
// A request of the spoof's own chain, as the helper sends it: the target, or a redirect's
// destination.
void logHop(SpoofLog& log, WebKitURIRequest* request, HopKind kind);
// A navigation of the page's own that moves the journey on.
void logMovedOn(SpoofLog& log, const std::string& method, const std::string& address, HopKind kind,
                std::optional<unsigned> delayMs = std::nullopt);
// What the module saw the chain's request for `address` carry (see module_messages.h).
void logFetchSite(SpoofLog& log, const std::string& address, std::optional<std::string> site);
// Every header the latest request for `address` carried, as WebKit sent it (see
// SpoofHop::sentHeaders): for the journey's latest request when it is that one and has none yet.
void logSentHeaders(SpoofLog& log, const std::string& address, std::optional<HttpHeaders> headers);
// What the journey's latest request carried, as WebKit sent it.
void logSent(SpoofLog& log, std::optional<std::string> referer, std::optional<std::string> site);
void logRedirect(SpoofLog& log, std::optional<unsigned> status,
                 std::optional<std::string> referrerPolicy);
void logFailure(SpoofLog& log, const std::string& why);
// The journey has ended without settling: `why` says how.
void logUnsettled(SpoofLog& log, const std::string& why);
// A page of the journey has come (committed): its address, its status and Referrer-Policy.
void logLanding(WebKitWebView* view, SpoofLog& log);
// Its document.referrer, read at its commit: the spoof's page's (`first`), or the settled one's.
void logDocumentReferrer(SpoofLog& log, std::optional<std::string> referrer, bool first);
// What was read of it once it had loaded; the journey then waits for it to settle.
void logPageRead(SpoofLog& log, PageRead read);
// The journey has settled: the cookies its session holds end the log.
void logSettled(SpoofLog& log, std::vector<std::string> cookieNames);
// The user has gone on from the spoof's journey (a click, an address typed, a reload).
void logNavigatedAway(SpoofLog& log);
// The failure page the log's failure shows has come, and then loaded.
void logFailurePageCommitted(SpoofLog& log);
void logFailurePageLoaded(SpoofLog& log);

}  // namespace quillo

#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// A spoof's record (see browse/spoof_record.h) as the navigation writes it: each request of its
// chain, then the page it landed on (or its failure), with how far it has got. Kept in the
// view's state; a view that no spoof was loaded in keeps an empty one. What the page hands back
// is capped as the record's limits say.
struct SpoofLog : SpoofRecord {
    enum class Stage { None, Loading, Landed, Failed, FailurePageShown, Done };
    Stage stage = Stage::None;
    // The user went on to another page (or reloaded): what shows now is not the spoof's.
    bool navigatedAway = false;
    LogWatchers watchers;

    bool done() const { return stage == Stage::Done; }
};

// Steps of the log, called by the view's navigation, error pages and load handler (see
// spoof_view.h). `inChain`: the spoof's redirect chain still runs.
void logSpoofStart(SpoofLog& log);
void logHop(SpoofLog& log, WebKitURIRequest* request);
// What the module saw the chain's request for `address` carry (see module_messages.h).
void logFetchSite(SpoofLog& log, const std::string& address, std::optional<std::string> site);
void logRedirect(SpoofLog& log, std::optional<unsigned> status,
                 std::optional<std::string> referrerPolicy);
void logFailure(SpoofLog& log, const std::string& why);
// Once the landed page has loaded, its document.referrer, title, visible text and cookies are
// read, each read given `cancellable` (the view's, cancelled when its page is let go of).
void logLoadChanged(WebKitWebView* view, SpoofLog& log, WebKitLoadEvent event, bool inChain,
                    GCancellable* cancellable);

}  // namespace quillo

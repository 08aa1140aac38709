#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "browse/spoof_record.h"

namespace quillo {

// A spoof's record (see browse/spoof_record.h) as the navigation writes it: each request of its
// chain, then the page it landed on (or its failure), with how far it has got. Kept in the
// view's state; a view that no spoof was loaded in keeps an empty one.
struct SpoofLog : SpoofRecord {
    enum class Stage { None, Loading, Landed, Failed, FailurePageShown, Done };
    Stage stage = Stage::None;
    // The user went on to another page (or reloaded): what shows now is not the spoof's.
    bool navigatedAway = false;
    // Told after every change.
    std::function<void()> changed;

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
void logLoadChanged(WebKitWebView* view, SpoofLog& log, WebKitLoadEvent event, bool inChain);

}  // namespace quillo

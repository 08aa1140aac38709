#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillo {

struct ViewState;

// One request of a spoof's navigation, as the helper sent it and as far as the answer is known.
struct SpoofHop {
    std::string method;
    std::string address;
    // The Referer value set on the request, byte for byte; none when it carried no Referer.
    std::optional<std::string> referer;
    // The answer's status and Referrer-Policy. A redirect's are known only from the helper's
    // module in the web process (see redirect_messages.h); without it, a redirected hop has none.
    std::optional<unsigned> status;
    std::optional<std::string> referrerPolicy;
    bool redirected = false;
};

// What a spoof's navigation did: each request of its chain, then the page it landed on (or its
// failure). Kept in the view's state; a view that no spoof was loaded in keeps an empty one.
struct SpoofLog {
    enum class Stage { None, Loading, Landed, Failed, FailurePageShown, Done };
    Stage stage = Stage::None;
    std::vector<SpoofHop> hops;
    // The landed page: its address and status once committed, what the page itself says once
    // it has loaded.
    std::optional<std::string> landedAddress;
    std::optional<unsigned> landedStatus;
    std::optional<std::string> documentReferrer;
    std::optional<std::string> title;
    std::optional<std::string> error;  // why the navigation failed
    // The user went on to another page (or reloaded): what shows now is not the spoof's.
    bool navigatedAway = false;
    // Told after every change.
    std::function<void()> changed;

    bool done() const { return stage == Stage::Done; }
    // The landed page's document.referrer is known and is not the Referer its request carried.
    bool referrerDiffers() const;
};

// Steps of the log, called by the navigation, the error pages and the view's load handler.
void logSpoofStart(SpoofLog& log);
void logHop(SpoofLog& log, WebKitURIRequest* request);
void logRedirect(SpoofLog& log, std::optional<unsigned> status,
                 std::optional<std::string> referrerPolicy);
void logFailure(SpoofLog& log, const std::string& why);
void logLoadChanged(WebKitWebView* view, ViewState& state, WebKitLoadEvent event);

}  // namespace quillo

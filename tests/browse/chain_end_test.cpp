// Where the spoof's redirect chain ends: the landed page and what follows from it keep the
// browser's own rules, as a user sees them on the display and the loopback server records them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/helper_fixture.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_windows.h"

namespace quillo::test {
namespace {

const char kChosen[] = "https://chosen.example/story";

// The page a spoof lands on after one redirect. Once loaded, its title tells the length of the
// window's history and the cookies it has. The upper half of the page is a link, the lower
// half a button that posts a form.
const char kLandingPage[] =
    "<!DOCTYPE html><html><head><title>Landing</title></head>"
    "<body onload=\"document.title = 'Landed ' + history.length + ' ' + document.cookie\">"
    "<img src=\"/pixel.png\">"
    "<a href=\"/next\" style=\"position: fixed; top: 0; left: 0; width: 100%; height: 50%\">"
    "next</a><form method=\"post\" action=\"/post\"><button name=\"field\" value=\"sent\" "
    "style=\"position: fixed; top: 50%; left: 0; width: 100%; height: 50%\">post</button>"
    "</form></body></html>";

class ChainEnd : public HelperOnScreenTest {
protected:
    // Spoofs /start, which redirects to /landing setting a cookie, and waits for the landed
    // page; returns its window.
    TopWindow spoofAndLand() {
        server_.addRedirect("/start", 302, server_.url("/landing"),
                            "Set-Cookie: hop=set-by-redirect; Path=/\r\n");
        server_.addPage("/landing", kLandingPage);
        helper_ = spoof(server_.url("/start"), spoofReferrer(kChosen));
        EXPECT_TRUE(waitUntil([&] { return !windowTitled("Landed").title.empty(); }, kHelperWait));
        return windowTitled("Landed");
    }

    // The helper's window whose title starts with `prefix` (an empty one when there is none).
    TopWindow windowTitled(const std::string& prefix) {
        for (const TopWindow& w : x_->windowsOf(helper_))
            if (w.title.rfind(prefix, 0) == 0) return w;
        return {};
    }

    std::vector<std::string> referersOf(const std::string& target) {
        return headerValues(onlyHeadFor(server_, target), "Referer");
    }

    LoopbackHttpServer server_;
    pid_t helper_ = -1;
};

TEST_F(ChainEnd, TheLandedPageKeepsTheRedirectsCookieAndOneHistoryEntry) {
    const TopWindow window = spoofAndLand();
    // The cookie the redirect set went with the request the helper made again, and the
    // redirect left no page of its own in the history.
    EXPECT_EQ(window.title, "Landed 1 hop=set-by-redirect");
    EXPECT_EQ(headerValues(onlyHeadFor(server_, "/landing"), "Cookie"),
              std::vector<std::string>{"hop=set-by-redirect"});
    EXPECT_EQ(referersOf("/landing"), std::vector<std::string>{kChosen});
}

TEST_F(ChainEnd, ItsSubresourcesAndFollowedLinksNameTheLandedPage) {
    const TopWindow window = spoofAndLand();
    ASSERT_NE(window.id, 0u);
    x_->click(window.x + window.width / 2, window.y + window.height / 4);
    ASSERT_TRUE(
        waitUntil([&] { return !headsFor(server_.heads(), "/next").empty(); }, kHelperWait));

    const std::vector<std::string> landing{server_.url("/landing")};
    EXPECT_EQ(referersOf("/pixel.png"), landing);
    EXPECT_EQ(referersOf("/next"), landing);
}

// The page's own form posts, and its 307 keeps the method and the body: the helper leaves
// redirects outside the spoof's chain to the engine.
TEST_F(ChainEnd, AFormPostRedirectedBy307StaysAPost) {
    server_.addRedirect("/post", 307, server_.url("/posted"));
    const TopWindow window = spoofAndLand();
    ASSERT_NE(window.id, 0u);
    x_->click(window.x + window.width / 2, window.y + window.height * 3 / 4);

    const std::string posted = onlyHeadFor(server_, "/posted");
    EXPECT_EQ(posted.rfind("POST /posted ", 0), 0u) << posted;
    EXPECT_EQ(headerValues(posted, "Content-Length"), std::vector<std::string>{"10"});
    EXPECT_EQ(headerValues(posted, "Referer"), std::vector<std::string>{server_.url("/landing")});
}

TEST_F(ChainEnd, AReloadSendsTheSpoofedRefererAgain) {
    const TopWindow window = spoofAndLand();
    ASSERT_NE(window.id, 0u);
    x_->pressKeys({"F5"});
    ASSERT_TRUE(
        waitUntil([&] { return headsFor(server_.heads(), "/landing").size() >= 2; }, kHelperWait));

    const std::vector<std::string> landings = headsFor(server_.heads(), "/landing");
    ASSERT_EQ(landings.size(), 2u);
    EXPECT_EQ(headerValues(landings.back(), "Referer"), std::vector<std::string>{kChosen})
        << landings.back();
}

}  // namespace
}  // namespace quillo::test

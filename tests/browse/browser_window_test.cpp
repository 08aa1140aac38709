// The helper's windows, seen on the X display the test started.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_processes.h"
#include "tests/support/helper_fixture.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_windows.h"

namespace quillo::test {
namespace {

class BrowserWindowTest : public HelperOnScreenTest {
protected:
    bool hasWindowTitled(pid_t helper, const std::string& title) {
        for (const TopWindow& w : x_->windowsOf(helper))
            if (w.title == title) return true;
        return false;
    }
};

TEST_F(BrowserWindowTest, IsTitledAfterItsPage) {
    LoopbackHttpServer server("<html><head><title>Café page</title></head></html>");
    const pid_t helper = spoof(server.url("/"), spoofReferrer("https://r.example/"));
    EXPECT_TRUE(waitUntil([&] { return hasWindowTitled(helper, "Café page"); }, kHelperWait));
    EXPECT_EQ(x_->windowsOf(helper).size(), 1u);
}

TEST_F(BrowserWindowTest, ALinkToANewWindowOpensItInTheHelper) {
    LoopbackHttpServer server;
    // The link covers the whole page; the title changes once the page has loaded and has set
    // a cookie.
    server.addPage("/opener",
                   "<html><head><title>Opener</title></head>"
                   "<body onload=\"document.cookie = 'opener=kept; path=/'; "
                   "document.title = 'Opener loaded'\">"
                   "<a href=\"/popup\" target=\"_blank\" style=\"position: fixed; top: 0; "
                   "left: 0; width: 100%; height: 100%\">open</a></body></html>");
    server.addPage("/popup", "<html><head><title>Popup</title></head></html>");
    const pid_t helper = spoof(server.url("/opener"), spoofReferrer("https://chosen.example/"));
    ASSERT_TRUE(waitUntil([&] { return hasWindowTitled(helper, "Opener loaded"); }, kHelperWait));

    const TopWindow opener = x_->windowsOf(helper).front();
    x_->click(opener.x + opener.width / 2, opener.y + opener.height / 2);
    ASSERT_TRUE(waitUntil([&] { return hasWindowTitled(helper, "Popup"); }, kHelperWait));
    EXPECT_EQ(x_->windowsOf(helper).size(), 2u);

    // The new window's request is the page's own: it names the opener, not the chosen referrer,
    // and it shares the opener's site data, as a window a page opens does in any browser.
    const std::vector<std::string> popup = headsFor(server.heads(), "/popup");
    ASSERT_EQ(popup.size(), 1u);
    EXPECT_EQ(headerValues(popup.front(), "Referer"),
              std::vector<std::string>{server.url("/opener")});
    EXPECT_EQ(headerValues(popup.front(), "Cookie"), std::vector<std::string>{"opener=kept"});
}

// One click on a page that opens fifty windows opens a few of them, as in a browser.
TEST_F(BrowserWindowTest, AClickOpensAFewWindowsNotAllThePageAsksFor) {
    LoopbackHttpServer server;
    server.addPage("/opener",
                   "<html><head><title>Opener</title></head><body>"
                   "<div onclick=\"for (let i = 0; i < 50; ++i) window.open('/popup?' + i); "
                   "document.title = 'Opened'\" style=\"position: fixed; inset: 0\"></div>"
                   "</body></html>");
    server.addPage("/popup", "<html><head><title>Popup</title></head></html>");
    const pid_t helper = spoof(server.url("/opener"), spoofReferrer("https://chosen.example/"));
    ASSERT_TRUE(waitUntil([&] { return hasWindowTitled(helper, "Opener"); }, kHelperWait));
    const TopWindow opener = x_->windowsOf(helper).front();
    x_->click(opener.x + opener.width / 2, opener.y + opener.height / 2);

    const auto popups = [&] {
        size_t count = 0;
        for (const TopWindow& w : x_->windowsOf(helper)) count += w.title == "Popup";
        return count;
    };
    // Every window.open has returned once the title says so; the windows it made then load.
    ASSERT_TRUE(waitUntil([&] { return hasWindowTitled(helper, "Opened"); }, kHelperWait));
    EXPECT_TRUE(waitUntil([&] { return popups() == 3; }, kHelperWait)) << popups();
    size_t asked = 0;
    for (int i = 0; i < 50; ++i)
        asked += headsFor(server.heads(), "/popup?" + std::to_string(i)).size();
    EXPECT_EQ(asked, 3u);
    EXPECT_EQ(popups(), 3u);
}

TEST_F(BrowserWindowTest, LoadsTheAddressTypedIntoIt) {
    LoopbackHttpServer server;
    server.addPage("/typed", "<html><head><title>Typed</title></head></html>");
    const pid_t helper = spoof(server.url("/first"), spoofReferrer("https://chosen.example/"));
    ASSERT_TRUE(
        waitUntil([&] { return hasWindowTitled(helper, "Quillo test page"); }, kHelperWait));

    // Ctrl+L goes to the address; without a scheme, what is typed is loaded over http.
    const TopWindow window = x_->windowsOf(helper).front();
    x_->click(window.x + window.width / 2, window.y + window.height / 2);
    x_->pressKeys({"Control_L", "l"});
    x_->type("127.0.0.1:" + std::to_string(server.port()) + "/typed?x=1");
    x_->pressKeys({"Return"});
    ASSERT_TRUE(waitUntil([&] { return hasWindowTitled(helper, "Typed"); }, kHelperWait));

    // Only the spoof's own request carried the chosen referrer.
    const std::vector<std::string> typed = headsFor(server.heads(), "/typed?x=1");
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_TRUE(headerValues(typed.front(), "Referer").empty()) << typed.front();
}

// Its idle time (here one second) starts when its last window closes.
TEST_F(BrowserWindowTest, TheHelperEndsItsIdleTimeAfterItsLastWindowCloses) {
    ::setenv("QUILLO_HELPER_IDLE_SECONDS", "1", 1);
    LoopbackHttpServer server;
    const pid_t helper = spoof(server.url("/"), spoofReferrer("https://r.example/"));
    ::unsetenv("QUILLO_HELPER_IDLE_SECONDS");
    ASSERT_TRUE(waitUntil([&] { return !x_->windowsOf(helper).empty(); }, kHelperWait));

    x_->askToClose(x_->windowsOf(helper).front().id);
    EXPECT_EQ(waitForExit(helper, kHelperWait), 0);
}

}  // namespace
}  // namespace quillo::test

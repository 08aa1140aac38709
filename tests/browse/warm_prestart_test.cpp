// A helper started ahead of need: it opens no window, takes the next spoof warm, and ends by
// itself when it has had no window for its idle time.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/quillo_error.h"
#include "tests/support/child_processes.h"
#include "tests/support/helper_fixture.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_windows.h"

namespace quillo::test {
namespace {

using WarmPrestart = HelperOnScreenTest;

TEST_F(WarmPrestart, ShowsNoWindowAndTakesTheNextSpoofWithASpareReady) {
    LoopbackHttpServer server;
    const pid_t helper = prestart();
    // The spares' web processes are started before any spoof.
    ASSERT_TRUE(
        waitUntil([&] { return webProcessesOf(helper).size() == kSpareViews; }, kHelperWait));
    EXPECT_TRUE(x_->windowsOf(helper).empty());
    EXPECT_EQ(prestart(), helper);  // asked again, the running one answers

    EXPECT_EQ(spoof(server.url("/after"), spoofReferrer("http://r.example/p?q")), helper);
    EXPECT_EQ(requestTarget(onlyHeadFor(server, "/after")), "/after");
    ASSERT_TRUE(waitUntil([&] { return x_->windowsOf(helper).size() == 1; }, kHelperWait));
}

TEST_F(WarmPrestart, EndsByItselfAfterItsIdleTimeWithoutAWindow) {
    ::setenv("QUILLO_HELPER_IDLE_SECONDS", "1", 1);
    const pid_t helper = prestart();
    ::unsetenv("QUILLO_HELPER_IDLE_SECONDS");
    EXPECT_TRUE(waitUntil([&] { return !isRunning(helper); }, kHelperWait));
    // Quillo, running on, collects it: no zombie is left behind.
    EXPECT_TRUE(
        waitUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(helper)); },
                  kHelperWait, runQtEvents));
    // The next spoof then starts a helper of its own.
    LoopbackHttpServer server;
    EXPECT_NE(spoof(server.url("/later"), spoofReferrer("http://r.example/")), helper);
    onlyHeadFor(server, "/later");
}

TEST_F(WarmPrestart, AHelperThatHasHadAWindowIsNotEndedByTheIdleTime) {
    // The spoof starts the helper and opens its window at once: the idle time never starts.
    ::setenv("QUILLO_HELPER_IDLE_SECONDS", "1", 1);
    LoopbackHttpServer server;
    const pid_t helper = spoof(server.url("/kept"), spoofReferrer("http://r.example/"));
    ::unsetenv("QUILLO_HELPER_IDLE_SECONDS");
    onlyHeadFor(server, "/kept");
    // Past its idle time (a window's close would end it by then: see WarmSpare), the window
    // keeps it running and serving.
    EXPECT_FALSE(waitUntil([&] { return !isRunning(helper); }, std::chrono::seconds(4)));
    EXPECT_EQ(spoof(server.url("/again"), spoofReferrer("http://r.example/")), helper);
}

}  // namespace
}  // namespace quillo::test

// Without a session bus: each spoof starts a helper of its own and hands it the spoof over a
// private connection; nothing is started ahead of need.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "browse/spoof_checker.h"
#include "browse/spoof_launcher.h"
#include "tests/support/child_processes.h"
#include "tests/support/helper_fixture.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_windows.h"

namespace quillo::test {
namespace {

class NoSessionBus : public HelperTest {
protected:
    // No bus is started for these tests, and none is named.
    static void SetUpTestSuite() {
        adoptOrphans();
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void SetUp() override {
        // QtDBus keeps the first session bus a process connects to; run on its own (as ctest
        // does), this test has none.
        if (QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "an earlier test of this process connected to a session bus";
        HelperTest::SetUp();
    }
};

TEST_F(NoSessionBus, EachSpoofStartsAHelperOfItsOwn) {
    LoopbackHttpServer server;
    const pid_t first = spoof(server.url("/one"), spoofReferrer("https://one.example/a?x=1"));
    const pid_t second = spoof(server.url("/two"), spoofReferrer("https://two.example/b?y=2"));
    EXPECT_NE(first, second);
    EXPECT_EQ(headerValues(onlyHeadFor(server, "/one"), "Referer"),
              std::vector<std::string>{"https://one.example/a"});
    EXPECT_EQ(headerValues(onlyHeadFor(server, "/two"), "Referer"),
              std::vector<std::string>{"https://two.example/b"});
    // The private folders the connections were made in are gone.
    for (const auto& entry : std::filesystem::directory_iterator(runtime_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "quillo-browser" || name.rfind("quillo-", 0) != 0) << name;
    }
}

// A program of the user's that connects to Quillo's private socket before the helper is cut
// off: it is asked nothing, and its made-up answers never reach a report. The helper Quillo
// started serves.
TEST_F(NoSessionBus, AProgramThatReachesTheSocketFirstIsSentNothing) {
    LoopbackHttpServer server;
    const std::string record = runtime_ + "/squatter-calls";
    ::setenv("QUILLO_TEST_SQUATTER_RECORD", record.c_str(), 1);
    ::setenv("QUILLO_TEST_REAL_HELPER", kBrowserPath, 1);
    spoofWith(kPeerSquatterPath, server.url("/open"), spoofReferrer("https://r.example/"));

    SpoofChecker checker(kPeerSquatterPath, kHelperWait);
    QString startError = "not told";
    checker.start([&](const QString& error) { startError = error; });
    ASSERT_TRUE(waitUntil([&] { return startError != "not told"; }, kHelperWait, runQtEvents));
    ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
    std::optional<SpoofChecker::Answer> answer;
    checker.check(QByteArray::fromStdString(server.url("/check")), "https://r.example/",
                  {std::chrono::seconds(60)}, [&](const SpoofChecker::Answer& a) { answer = a; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, kHelperWait, runQtEvents));
    ::unsetenv("QUILLO_TEST_SQUATTER_RECORD");
    ::unsetenv("QUILLO_TEST_REAL_HELPER");

    EXPECT_TRUE(answer->error.isEmpty()) << answer->error.toStdString();
    EXPECT_EQ(answer->record.title, "Quillo test page");
    onlyHeadFor(server, "/open");
    onlyHeadFor(server, "/check");
    EXPECT_FALSE(std::filesystem::exists(record)) << "the program that came first was called";
}

TEST_F(NoSessionBus, NoHelperIsStartedAheadOfNeed) {
    SpoofLauncher launcher(kBrowserPath, kHelperWait);
    launcher.prestart();
    QCoreApplication::processEvents();
    for (pid_t pid : descendantsOf(::getpid()))
        EXPECT_NE(processName(pid).rfind("quillo-browser", 0), 0u) << "a helper was started";
}

// The page's process ends (here: killed) and the window says so instead of going blank. A
// helper for one spoof keeps no spare view, so its one web process is the page's.
TEST_F(NoSessionBus, APageWhoseProcessEndsSaysSo) {
    LoopbackHttpServer server;
    XSession x(display_->name());
    const pid_t helper = spoof(server.url("/page"), spoofReferrer("https://one.example/"));
    onlyHeadFor(server, "/page");
    ASSERT_TRUE(waitUntil([&] { return webProcessesOf(helper).size() == 1u; }, kHelperWait));
    ASSERT_EQ(::kill(webProcessesOf(helper).front(), SIGKILL), 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::vector<TopWindow> windows = x.windowsOf(helper);
            return windows.size() == 1u && windows.front().title == "Page stopped: 127.0.0.1";
        },
        kHelperWait));
}

}  // namespace
}  // namespace quillo::test

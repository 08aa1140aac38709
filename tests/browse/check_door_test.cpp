// What a caller of CheckSpoof can and cannot make the helper do: its checks end when it leaves
// the bus, a wait past an hour is cut rather than wrapped round to a few seconds, and one caller
// may have only so many checks under way.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDBusConnection>
#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/helper_fixture.h"
#include "tests/support/http_routes.h"
#include "tests/support/spoof_check_client.h"
#include "tests/support/wait_until.h"

namespace quillo::test {
namespace {

constexpr char kLeaver[] = "check-door-leaver";
// The tests' helper takes this many checks of one caller at once (see helper_settings.h).
constexpr int kMostChecks = 3;
// Past the few seconds a wait wrapped round to would last.
constexpr auto kPastAWrappedWait = std::chrono::seconds(8);

class CheckDoor : public HelperTest {
protected:
    void SetUp() override {
        HelperTest::SetUp();
        ::setenv("QUILLO_HELPER_MOST_CHECKS", std::to_string(kMostChecks).c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QUILLO_HELPER_MOST_CHECKS");
        QDBusConnection::disconnectFromBus(kLeaver);
        HelperTest::TearDown();
    }
};

TEST_F(CheckDoor, ACallerThatLeavesTheBusEndsItsChecksAndOneCallerHasOnlySoMany) {
    // A server that takes the connection and never answers: only the checks' ends end the loads.
    uint16_t port = 0;
    const int silent = listenOnLoopback(port);
    const std::string waiting = "http://127.0.0.1:" + std::to_string(port) + "/never";
    const pid_t helper = prestart();
    ASSERT_GT(helper, 0);
    ASSERT_TRUE(
        waitUntil([&] { return webProcessesOf(helper).size() == kSpareViews; }, kHelperWait));

    {
        const QDBusConnection leaver =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, kLeaver);
        ASSERT_TRUE(leaver.isConnected());
        // The longest wait a call can name; summed with the check's grace it once wrapped round to
        // three seconds.
        const unsigned longest = std::numeric_limits<unsigned>::max();
        std::vector<CheckCall> calls;
        for (int i = 0; i <= kMostChecks; ++i)
            calls.push_back(startCheckSpoof(leaver, QString::fromStdString(helperName()), waiting,
                                            spoofReferrer("https://r.example/"), longest));
        // The one past the limit is refused at once.
        const CheckReport refused = checkReportOf(calls.back());
        EXPECT_EQ(refused.callError, "Too many checks are under way at once (at most 3)");
        calls.pop_back();
        ASSERT_TRUE(
            waitUntil([&] { return webProcessesOf(helper).size() >= kSpareViews + kMostChecks; },
                      kHelperWait));
        // Past the wrapped wait, with the loop running, unless a call ends first.
        waitUntil(
            [&] {
                return std::any_of(calls.begin(), calls.end(),
                                   [](const CheckCall& call) { return call.isFinished(); });
            },
            kPastAWrappedWait, runQtEvents);
        for (const CheckCall& call : calls) EXPECT_FALSE(call.isFinished());
    }
    // The caller goes (nothing here holds its connection any more, so it closes): its checks
    // end with their pages, and the spares stay.
    QDBusConnection::disconnectFromBus(kLeaver);
    EXPECT_TRUE(
        waitUntil([&] { return webProcessesOf(helper).size() == kSpareViews; }, kHelperWait))
        << webProcessesOf(helper).size() << " web processes";
    EXPECT_EQ(nameOwner(), helper);
    ::close(silent);
}

}  // namespace
}  // namespace quillo::test

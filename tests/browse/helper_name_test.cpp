// The helper's name on the session bus: owned by the helper that serves the display's spoofs,
// kept by it against a second helper, freed however it ends, and out of other users' reach.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/quillo_error.h"
#include "browse/helper_bus.h"
#include "tests/support/child_processes.h"
#include "tests/support/helper_fixture.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/other_user.h"
#include "tests/support/session_bus.h"
#include "tests/support/x_windows.h"

namespace quillo::test {
namespace {

using HelperName = HelperOnScreenTest;

TEST_F(HelperName, IsOwnedByTheHelperAndFreedWhenItIsKilled) {
    LoopbackHttpServer server;
    const pid_t killed = spoof(server.url("/first"), spoofReferrer("https://one.example/"));
    EXPECT_EQ(nameOwner(), killed);
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    waitForExit(killed, kHelperWait);
    EXPECT_EQ(nameOwner(), -1) << "the name outlived its helper";

    const pid_t next = spoof(server.url("/second"), spoofReferrer("https://two.example/"));
    EXPECT_NE(next, killed);
    EXPECT_EQ(spoof(server.url("/third"), spoofReferrer("https://three.example/")), next);
    EXPECT_EQ(headerValues(onlyHeadFor(server, "/third"), "Referer"),
              std::vector<std::string>{"https://three.example/"});
}

// A second helper (two spoofs pressed at once in two Quillos) leaves the name to its owner: it
// ends at once with status 0 (the spoofs can go to the owner) and has shown nothing.
TEST_F(HelperName, ASecondHelperLeavesTheNameToItsOwner) {
    LoopbackHttpServer server;
    const pid_t owner = spoof(server.url("/first"), spoofReferrer("https://one.example/"));
    EXPECT_EQ(runHelperUntilItEnds(), 0);
    EXPECT_EQ(nameOwner(), owner);
    EXPECT_EQ(x_->windowsOf(owner).size(), 1u);
}

TEST_F(HelperName, ABadRequestIsRefusedAndOpensNothing) {
    LoopbackHttpServer server;
    const pid_t helper = spoof(server.url("/first"), spoofReferrer("https://one.example/"));
    // The request is a target and a Referer value: no caller can add another header, nor
    // smuggle one in behind a line break.
    const struct {
        const char* name;
        std::string target, referrer;
    } cases[] = {
        {"a line break in the target", server.url("/bad\r\nX: y"), "r"},
        {"a NUL in the target", server.url("/bad") + std::string(1, '\0'), "r"},
        {"a header behind the Referer", server.url("/bad"), "r\r\nAuthorization: Basic eDp5"},
        {"a bare LF in the Referer", server.url("/bad"), "r\nHost: evil.example"},
        {"a NUL in the Referer", server.url("/bad"), std::string("r\0tail", 6)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(callOpenSpoof(c.target, c.referrer), "The request is not valid") << c.name;

    EXPECT_EQ(spoof(server.url("/after"), spoofReferrer("https://after.example/")), helper);
    onlyHeadFor(server, "/after");
    EXPECT_TRUE(headsFor(server.heads(), "/bad").empty());
    EXPECT_EQ(x_->windowsOf(helper).size(), 2u);
}

// What a program of the user's that took the helper's name first would be sent: it records
// every call made to it, and answers none.
class Squatter final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        calls.push_back(message.member().toStdString());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    std::vector<std::string> calls;
};

TEST_F(HelperName, AProgramThatTookTheNameFirstIsSentNothing) {
    LoopbackHttpServer server;
    QDBusConnection squatting = QDBusConnection::connectToBus(
        QString::fromStdString(sharedSessionBus().address()), "squatter");
    ASSERT_TRUE(squatting.isConnected());
    Squatter squatter;
    ASSERT_TRUE(squatting.registerVirtualObject(kHelperObjectPath, &squatter));
    ASSERT_TRUE(squatting.registerService(QString::fromStdString(helperName())));

    try {
        spoof(server.url("/secret?token=abc"), spoofReferrer("https://intranet.example/report"));
        ADD_FAILURE() << "the spoof went to the program that holds the name";
    } catch (const QuilloError& e) {
        EXPECT_NE(std::string(e.what()).find("holds the browser helper's name"), std::string::npos)
            << e.what();
    }
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(squatter.calls.empty()) << squatter.calls.front();
    EXPECT_TRUE(server.heads().empty());
    squatting.unregisterService(QString::fromStdString(helperName()));
    QDBusConnection::disconnectFromBus("squatter");
}

TEST_F(HelperName, AHelperWithNoDisplaySaysSoAndEnds) {
    ::setenv("DISPLAY", ":64999", 1);
    EXPECT_EQ(runHelperUntilItEnds(), kHelperExitNoDisplay);
}

// The session bus admits only its user: a process of another user reaches neither the name
// nor the method, and nothing opens.
TEST_F(HelperName, IsOutOfReachOfAnotherUser) {
    if (!canActAsOtherUser()) GTEST_SKIP() << "needs root to act as a second user";
    LoopbackHttpServer server;
    const pid_t helper = spoof(server.url("/first"), spoofReferrer("https://one.example/"));
    // Prepared before the fork: the child only calls execve.
    const std::string address = "DBUS_SESSION_BUS_ADDRESS=" + sharedSessionBus().address();
    const std::string dest = helperName();
    const std::string target = server.url("/intruder");
    const std::string targetArgument = "b'" + target + "'";
    const char* argv[] = {"gdbus",
                          "call",
                          "--session",
                          "--dest",
                          dest.c_str(),
                          "--object-path",
                          "/org/quillo/Browser",
                          "--method",
                          "org.quillo.Browser1.OpenSpoof",
                          targetArgument.c_str(),
                          "b'Referer: x\\r\\n'",
                          nullptr};
    const char* envp[] = {address.c_str(), "PATH=/usr/bin:/bin", nullptr};
    const pid_t other = startAsOtherUser([&] {
        ::execve("/usr/bin/gdbus", const_cast<char**>(argv), const_cast<char**>(envp));
        return 127;
    });
    const int status = waitForExit(other, kHelperWait);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, 127) << "gdbus did not run";
    EXPECT_NE(status, 126) << "could not become the other user";
    EXPECT_TRUE(headsFor(server.heads(), "/intruder").empty());
    EXPECT_EQ(x_->windowsOf(helper).size(), 1u);
}

}  // namespace
}  // namespace quillo::test

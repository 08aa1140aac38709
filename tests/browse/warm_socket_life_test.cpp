// The warm socket over a helper's life: the name goes with its helper, however it ends, so the
// next helper serves it; a name another process holds is left to it; a hanging one is not
// trusted for long.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "browse/helper_protocol.h"
#include "browse/spoof_launcher.h"
#include "tests/browse/helper_fixture.h"
#include "tests/support/child_processes.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/silent_unix_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_windows.h"

namespace quillo::test {
namespace {

using WarmSocketLife = HelperTest;

// A helper killed outright removes nothing; the name is free all the same, and the next
// spoof's helper serves it.
TEST_F(WarmSocketLife, AKilledHelperLeavesNothingAndTheNextHelperServes) {
    LoopbackHttpServer server;
    const pid_t killed = spoof(server.url("/first"), spoofHeader("https://one.example/"));
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    waitForExit(killed, kHelperWait);
    EXPECT_LT(connectUnix(warmSocket()), 0) << "the name outlived its helper";

    const pid_t next = spoof(server.url("/second"), spoofHeader("https://two.example/"));
    EXPECT_NE(next, killed);
    EXPECT_EQ(spoof(server.url("/third"), spoofHeader("https://three.example/")), next);
    EXPECT_EQ(headerValues(onlyHeadFor(server, "/third"), "Referer"),
              std::vector<std::string>{"https://three.example/"});
}

// Two helpers starting together: the first has bound the name but does not listen yet (here
// the test plays it). The second must leave the name to it, and still open its spoof.
TEST_F(WarmSocketLife, AHelperStartingWhileTheNameIsHeldLeavesItToItsHolder) {
    const WarmSocketAddress socket = warmSocket();
    const int first = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(first, reinterpret_cast<const sockaddr*>(&socket.address), socket.length), 0);

    LoopbackHttpServer server;
    const pid_t second = spoof(server.url("/second"), spoofHeader("https://two.example/"));
    EXPECT_EQ(processName(second), "quillo-browser");
    EXPECT_EQ(headerValues(onlyHeadFor(server, "/second"), "Referer"),
              std::vector<std::string>{"https://two.example/"});

    // The name is still the first one's: a connection now reaches it.
    ASSERT_EQ(::listen(first, 4), 0);
    const int connection = connectUnix(socket);
    ASSERT_GE(connection, 0);
    pollfd p{first, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 1) << "the connection went to another listener";
    ::close(connection);
    ::close(first);
}

// Something listens on the socket and never answers: the spoof goes to a new helper once the
// launcher's bounded wait has passed, and that helper leaves the name to its holder.
TEST_F(WarmSocketLife, ASilentListenerMakesTheSpoofStartANewHelper) {
    const WarmSocketAddress socket = warmSocket();
    SilentUnixServer silent(socket.address, socket.length);
    LoopbackHttpServer server;
    const std::string target = server.url("/landing");
    const std::string header = spoofHeader("https://chosen.example/page?q=1");

    SpoofLauncher launcher(kBrowserPath, kHelperWait, std::chrono::milliseconds(300));
    const pid_t helper = launcher.navigate(target, header);
    helpers_.push_back(helper);

    EXPECT_NE(helper, ::getpid());
    EXPECT_EQ(processName(helper), "quillo-browser");
    ASSERT_TRUE(server.waitForRequests(1, kHelperWait));
    EXPECT_EQ(headerValues(headsFor(server.heads(), "/landing").at(0), "Referer"),
              std::vector<std::string>{"https://chosen.example/page"});
    // The silent listener was asked first, with the very request.
    EXPECT_TRUE(waitUntil(
        [&] {
            return !silent.received().empty() &&
                   silent.received().front() == encodeSpoofRequest({target, header});
        },
        kHelperWait));
    // And it still holds the name.
    const int connection = connectUnix(socket);
    ASSERT_GE(connection, 0);
    EXPECT_TRUE(waitUntil([&] { return silent.received().size() >= 2; }, kHelperWait));
    ::close(connection);
}

struct Ending {
    const char* name;
    bool closeWindow;  // else SIGTERM
};

void PrintTo(const Ending& e, std::ostream* out) { *out << e.name; }

class WarmSocketEnd : public HelperTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(WarmSocketEnd, TheNameIsFreeOnceTheHelperHasEnded) {
    LoopbackHttpServer server;
    const pid_t helper = spoof(server.url("/"), spoofHeader("https://r.example/"));
    const int served = connectUnix(warmSocket());
    ASSERT_GE(served, 0);
    ::close(served);

    if (GetParam().closeWindow) {
        XSession x(display_->name());
        ASSERT_TRUE(waitUntil([&] { return !x.windowsOf(helper).empty(); }, kHelperWait));
        x.askToClose(x.windowsOf(helper).front().id);
    } else {
        ASSERT_EQ(::kill(helper, SIGTERM), 0);
    }
    EXPECT_EQ(waitForExit(helper, kHelperWait), 0);
    EXPECT_LT(connectUnix(warmSocket()), 0) << "something still answers at the name";
}

INSTANTIATE_TEST_SUITE_P(Endings, WarmSocketEnd,
                         ::testing::Values(Ending{"LastWindowClosed", true},
                                           Ending{"Terminated", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillo::test

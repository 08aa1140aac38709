// A helper that can no longer take connections (out of descriptors) stops listening, so the
// next spoofs are refused at once and start a helper of their own instead of waiting.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/browse/helper_fixture.h"
#include "tests/support/child_processes.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_windows.h"

namespace quillo::test {
namespace {

using WarmAccept = HelperOnScreenTest;

// The lowest descriptor number `pid` has free: the next one it would get.
rlim_t lowestFreeDescriptor(pid_t pid) {
    std::set<rlim_t> open;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        open.insert(std::stoul(entry.path().filename().string()));
    rlim_t free = 0;
    while (open.count(free)) ++free;
    return free;
}

// The errno of a non-blocking connect to `path` (0 when it connected, or is connecting).
int connectError(const WarmSocketAddress& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int result =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&socket.address), socket.length) == 0
            ? 0
            : errno;
    ::close(fd);
    return result;
}

TEST_F(WarmAccept, AHelperOutOfDescriptorsStopsListeningAndTheNextSpoofStartsAnother) {
    LoopbackHttpServer server;
    const pid_t first = spoof("data:text/html,<title>shown</title>", spoofHeader("http://r/"));
    // The helper is left idle first: its page shown, its spares' web processes started.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto windows = x_->windowsOf(first);
            return webProcessesOf(first).size() == 1 + kSpareViews && windows.size() == 1 &&
                   windows[0].title == "shown";
        },
        kHelperWait));
    ASSERT_EQ(connectError(warmSocket()), 0);

    // From now on every descriptor the helper asks for is refused (EMFILE).
    const rlimit none{lowestFreeDescriptor(first), lowestFreeDescriptor(first) + 4096};
    rlimit before{};
    ASSERT_EQ(::prlimit(first, RLIMIT_NOFILE, &none, &before), 0);
    ASSERT_EQ(connectError(warmSocket()), 0);  // the helper's accept of this one fails

    // A listener left open would take connections into its backlog and never answer them.
    EXPECT_TRUE(waitUntil([&] { return connectError(warmSocket()) == ECONNREFUSED; }, kHelperWait));
    ::prlimit(first, RLIMIT_NOFILE, &before, nullptr);
    // It goes on showing its window: only the listening stopped.
    EXPECT_TRUE(isRunning(first));

    const pid_t second = spoof(server.url("/second"), spoofHeader("http://r.example/2"));
    EXPECT_NE(second, first);
    EXPECT_EQ(onlyHeadFor(server, "/second").empty(), false);
}

}  // namespace
}  // namespace quillo::test

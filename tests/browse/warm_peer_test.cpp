// Another user at either end of the warm socket: any local process may reach an abstract name,
// so the user check on the socket is what keeps others out. The other user is a process of
// user nobody; the tests need root to start one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "browse/helper_protocol.h"
#include "tests/browse/helper_fixture.h"
#include "tests/support/child_processes.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/other_user.h"

namespace quillo::test {
namespace {

// Exit statuses of the other user's process.
constexpr int kClosedUnanswered = 0;
constexpr int kGotAnAnswer = 1;
constexpr int kCouldNotConnect = 2;
constexpr int kNoEndInTime = 3;
constexpr int kPollMs = 30000;

class WarmPeer : public HelperTest {
protected:
    void SetUp() override {
        if (!canActAsOtherUser()) GTEST_SKIP() << "needs root to act as a second user";
        HelperTest::SetUp();
    }
};

// Reads until the end of the connection; false when it does not come in time.
bool readToEnd(int fd, size_t& bytes) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) != 1) return false;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return true;
        bytes += static_cast<size_t>(n);
    }
}

TEST_F(WarmPeer, AConnectionOfAnotherUserIsClosedUnheard) {
    LoopbackHttpServer server;
    const pid_t helper = spoof(server.url("/first"), spoofHeader("https://one.example/"));

    const WarmSocketAddress socket = warmSocket();
    const std::string request = encodeSpoofRequest({server.url("/intruder"), "Referer: x\r\n"});
    const pid_t other = startAsOtherUser([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&socket.address), socket.length) != 0)
            return kCouldNotConnect;
        (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        size_t answered = 0;
        if (!readToEnd(fd, answered)) return kNoEndInTime;
        return answered ? kGotAnAnswer : kClosedUnanswered;
    });
    ASSERT_GT(other, 0);
    EXPECT_EQ(waitForExit(other, kHelperWait), kClosedUnanswered);

    // The helper goes on serving this user; the other user's spoof never opened.
    EXPECT_EQ(spoof(server.url("/second"), spoofHeader("https://two.example/")), helper);
    ASSERT_TRUE(server.waitForRequests(2, kHelperWait));
    EXPECT_EQ(headsFor(server.heads(), "/second").size(), 1u);
    EXPECT_TRUE(headsFor(server.heads(), "/intruder").empty());
}

// Another user's process holds the name first and would answer READY: the launcher does not
// even send it the request, and starts a helper of its own.
TEST_F(WarmPeer, AListenerOfAnotherUserIsNotTrusted) {
    const WarmSocketAddress socket = warmSocket();
    int listening[2];
    ASSERT_EQ(::pipe2(listening, O_CLOEXEC), 0);
    const pid_t other = startAsOtherUser([&] {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&socket.address), socket.length) !=
                0 ||
            ::listen(listener, 4) != 0)
            return kCouldNotConnect;
        (void)!::write(listening[1], "L", 1);
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) != 1) return kNoEndInTime;
        const int fd = ::accept(listener, nullptr, nullptr);
        size_t received = 0;
        if (!readToEnd(fd, received)) return kNoEndInTime;
        (void)!::send(fd, "READY 1\n", 8, MSG_NOSIGNAL);
        return received ? kGotAnAnswer : kClosedUnanswered;  // here: whether a request came
    });
    ASSERT_GT(other, 0);
    ::close(listening[1]);
    pollfd p{listening[0], POLLIN, 0};
    char c = 0;
    ASSERT_TRUE(::poll(&p, 1, kPollMs) == 1 && ::read(listening[0], &c, 1) == 1)
        << "the other user's listener did not start";
    ::close(listening[0]);

    LoopbackHttpServer server;
    const pid_t helper = spoof(server.url("/landing"), spoofHeader("https://chosen.example/"));
    ASSERT_NE(helper, 1) << "the other user's answer was taken";
    ASSERT_EQ(processName(helper), "quillo-browser");
    ASSERT_TRUE(server.waitForRequests(1, kHelperWait));
    EXPECT_EQ(headerValues(headsFor(server.heads(), "/landing").at(0), "Referer"),
              std::vector<std::string>{"https://chosen.example/"});
    EXPECT_EQ(waitForExit(other, kHelperWait), kClosedUnanswered) << "the request was sent to it";
}

}  // namespace
}  // namespace quillo::test

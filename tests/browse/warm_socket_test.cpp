// The warm socket's name, when there is one, and who is at a socket's other end.

#include "browse/warm_socket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/child_processes.h"
#include "tests/support/other_user.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// Each display becomes "display-" followed by the display with letters, digits, '.' and '-' kept
// and every other byte turned into '_'. For "a b\n\t\xc3\xa9", the space, newline and tab each
// become '_', and so does each of the two bytes of the accented letter, giving "display-a_b____".
TEST(WarmSocketName, KeepsPortableBytesAndReplacesTheRest) {
    const struct {
        std::string display;
        std::string name;
    } cases[] = {
        {":0", "display-_0"},
        {":10.0", "display-_10.0"},
        {"localhost:10.0", "display-localhost_10.0"},
        {"..", "display-.."},  // never the parent folder itself
        {"../../etc/x", "display-.._.._etc_x"},
        {"/tmp/.X11-unix/X0", "display-_tmp_.X11-unix_X0"},
        {"a b\n\t\xc3\xa9", "display-a_b____"},
        {std::string("a\0b", 3), "display-a_b"},
    };
    for (const auto& c : cases) EXPECT_EQ(warmSocketName(c.display), c.name) << c.display;
}

// A runtime folder of the test's own, and DISPLAY=":7", restored afterwards.
class WarmSocketPath : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/quillo-warm-socket-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        runtime_ = folder;
        // An unset variable is saved as nullopt rather than as an empty string, so that TearDown
        // can unset it again instead of leaving it set to "".
        for (const char* name : {"XDG_RUNTIME_DIR", "DISPLAY"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        ::setenv("DISPLAY", ":7", 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(runtime_, ignored);
    }

    std::string runtime_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(WarmSocketPath, IsAnAbstractNameOfTheSessionAndDisplayAndMakesNoFile) {
    // DISPLAY ":7" gives "display-_7" under a "quillo" folder in the runtime folder, even though
    // that folder is never created.
    const std::string name = runtime_ + "/quillo/display-_7";
    EXPECT_EQ(warmSocketText(), std::optional<std::string>(name));
    const std::optional<WarmSocketAddress> socket = warmSocketAddress();
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->address.sun_family, AF_UNIX);
    // Passing the NUL-first form to the address length check below also pins the name to exactly
    // its own bytes, with no trailing NUL counted.
    EXPECT_EQ(socket->address.sun_path[0], '\0');  // the abstract namespace
    EXPECT_EQ(std::string(socket->address.sun_path + 1, name.size()), name);
    // The length covers the family field, the leading NUL and the name, and nothing after it: for
    // a runtime of 30 bytes the name is 48 bytes, so the length is offsetof + 49.
    EXPECT_EQ(socket->length, offsetof(sockaddr_un, sun_path) + 1 + name.size());
    EXPECT_TRUE(fs::is_empty(runtime_));
}

TEST_F(WarmSocketPath, IsNothingWithoutAnAbsoluteRuntimeFolderOrADisplay) {
    // With the NUL first, a name of 107 bytes still fits the 108 of an address.
    const std::string longest = runtime_ + std::string(107 - runtime_.size() - 18, 'r');
    // The 18 subtracted above is the size of "/quillo/display-_7", so the name built on longest is
    // exactly 107 bytes and the one built on tooLong is 108.
    const std::string tooLong = longest + "r";
    const struct {
        const char* runtime;  // nullptr: unset
        const char* display;
    } cases[] = {
        {nullptr, ":7"},        {"", ":7"},
        {"relative/run", ":7"}, {runtime_.c_str(), nullptr},
        {runtime_.c_str(), ""}, {tooLong.c_str(), ":7"},  // no socket address holds it
    };
    for (const auto& c : cases) {
        // Each case sets or unsets both variables, so no case depends on what the one before it
        // left behind.
        c.runtime ? ::setenv("XDG_RUNTIME_DIR", c.runtime, 1) : ::unsetenv("XDG_RUNTIME_DIR");
        c.display ? ::setenv("DISPLAY", c.display, 1) : ::unsetenv("DISPLAY");
        EXPECT_FALSE(warmSocketAddress())
            << (c.runtime ? c.runtime : "(unset)") << " " << (c.display ? c.display : "(unset)");
    }
    ::setenv("XDG_RUNTIME_DIR", longest.c_str(), 1);
    ::setenv("DISPLAY", ":7", 1);
    // Once the runtime folder is restored to longest, a name of exactly 107 bytes is still
    // accepted.
    ASSERT_TRUE(warmSocketText());
    EXPECT_EQ(warmSocketText()->size(), 107u);
}

TEST(PeerUserId, IsThisUserAcrossASocketPair) {
    int pair[2];
    // Both ends of the pair belong to this process, so each end's peer is this user.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    for (int end : pair) {
        EXPECT_EQ(peerUserId(end), std::optional<uid_t>(::geteuid()));
        EXPECT_TRUE(peerIsThisUser(end));
        ::close(end);
    }
}

TEST(PeerUserId, IsNobodyOnASocketNeverConnected) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // A socket that was never connected has no peer, so no user is reported for it. The same holds
    // for an invalid descriptor.
    EXPECT_FALSE(peerUserId(fd));
    EXPECT_FALSE(peerIsThisUser(fd));
    ::close(fd);
    EXPECT_FALSE(peerIsThisUser(-1));
}

// A process of another user connects to a socket of ours: the kernel names that user.
TEST(PeerUserId, IsTheOtherUserWhenAnotherUserConnects) {
    if (!test::canActAsOtherUser()) GTEST_SKIP() << "needs root to act as a second user";
    char folder[] = "/tmp/quillo-peer-XXXXXX";  // 0700: only CAP_DAC_OVERRIDE gets the other in
    ASSERT_NE(::mkdtemp(folder), nullptr);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/socket", folder);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // This socket is bound to a path in the file system, so the other user reaches it through the
    // folder.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    // The child connects, then waits until this side closes.
    const pid_t child = test::startAsOtherUser([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;
        char c;
        // read returns 0 only once this side closes the connection, so exit status 0 shows that
        // the child stayed connected until then.
        return ::read(fd, &c, 1) == 0 ? 0 : 3;
    });
    ASSERT_GT(child, 0);
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 30000), 1) << "the other user did not connect";
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connection, 0);

    // The kernel records the connecting process's user when it connects, and the accepted socket
    // reports that user.
    EXPECT_EQ(peerUserId(connection), std::optional<uid_t>(test::kOtherUid));
    EXPECT_FALSE(peerIsThisUser(connection));
    ::close(connection);
    // The connection is closed before this wait, because the child's read only ends when that
    // close happens.
    EXPECT_EQ(test::waitForExit(child, std::chrono::seconds(30)), 0);
    test::endChild(child);
    ::close(listener);
    std::error_code ignored;
    // Errors are ignored because the folder exists only for this test.
    fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace quillo

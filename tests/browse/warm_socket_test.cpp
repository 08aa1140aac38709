// Where the warm socket lives, when its folder may be used, and who is at a socket's other end.

#include "browse/warm_socket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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
        std::error_code ignored;
        fs::remove_all(runtime_, ignored);
    }

    std::string folder() const { return runtime_ + "/quillo"; }

    std::string runtime_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

mode_t modeOf(const std::string& path) {
    struct stat s {};
    ::lstat(path.c_str(), &s);
    return s.st_mode & 07777;
}

TEST_F(WarmSocketPath, IsTheDisplaysSocketInAFolderMadeUserOnly) {
    // The umask may only take bits away, even the user's own; it does not decide the mode.
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}, mode_t{0777}}) {
        const mode_t previous = ::umask(mask);
        const std::optional<std::string> path = warmSocketPath(true);
        ::umask(previous);
        ASSERT_TRUE(path) << "umask " << std::oct << mask;
        EXPECT_EQ(*path, folder() + "/display-_7");
        struct stat made {};
        ASSERT_EQ(::lstat(folder().c_str(), &made), 0);
        EXPECT_TRUE(S_ISDIR(made.st_mode));
        EXPECT_EQ(made.st_mode & 07777, 0700u) << "umask " << std::oct << mask;
        EXPECT_EQ(made.st_uid, ::geteuid());
        ASSERT_EQ(::rmdir(folder().c_str()), 0);
    }
}

TEST_F(WarmSocketPath, IsNothingWithoutItsFolderUnlessAskedToMakeIt) {
    EXPECT_FALSE(warmSocketPath(false));
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(WarmSocketPath, RefusesAFolderOthersCouldReach) {
    struct FolderCase {
        const char* name;
        std::function<void(const std::string&)> make;
        bool usable;
    };
    const auto folderWithMode = [](mode_t mode) {
        return [mode](const std::string& path) {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        };
    };
    const std::string elsewhere = runtime_ + "/elsewhere";
    std::vector<FolderCase> cases = {
        {"user only", folderWithMode(0700), true},
        {"user read and search only", folderWithMode(0500), true},
        {"group may read", folderWithMode(0740), false},
        {"group may search", folderWithMode(0710), false},
        {"group may write", folderWithMode(0720), false},
        {"others may search", folderWithMode(0701), false},
        {"others may read", folderWithMode(0704), false},
        {"everyone", folderWithMode(0777), false},
        {"sticky, group and others", folderWithMode(01777), false},
        {"a symbolic link to a user-only folder",
         [&](const std::string& path) {
             ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
         },
         false},
        {"a dangling symbolic link",
         [&](const std::string& path) { ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0); },
         false},
        {"a file", [](const std::string& path) { std::ofstream(path) << "x"; }, false},
    };
    if (test::canActAsOtherUser()) {
        cases.push_back({"owned by another user",
                         [&](const std::string& path) {
                             folderWithMode(0700)(path);
                             ASSERT_EQ(::chown(path.c_str(), test::kOtherUid, test::kOtherGid), 0);
                         },
                         false});
    }
    for (const FolderCase& c : cases) {
        c.make(folder());
        const mode_t before = modeOf(folder());
        const bool elsewhereBefore = fs::exists(elsewhere);
        for (bool create : {false, true}) {
            EXPECT_EQ(isUserOnlyFolder(folder(), create), c.usable) << c.name;
            EXPECT_EQ(warmSocketPath(create).has_value(), c.usable) << c.name;
        }
        EXPECT_EQ(modeOf(folder()), before) << c.name << ": a folder found is never changed";
        EXPECT_EQ(fs::exists(elsewhere), elsewhereBefore)
            << c.name << ": nothing made through a link";
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
        fs::remove_all(elsewhere, ignored);
    }
}

TEST_F(WarmSocketPath, IsNothingWithoutAnAbsoluteRuntimeFolderOrADisplay) {
    const std::string tooLong = runtime_ + "/" + std::string(120, 'r');
    const struct {
        const char* runtime;  // nullptr: unset
        const char* display;
    } cases[] = {
        {nullptr, ":7"},        {"", ":7"},
        {"relative/run", ":7"}, {runtime_.c_str(), nullptr},
        {runtime_.c_str(), ""}, {tooLong.c_str(), ":7"},  // no socket address holds it
    };
    ASSERT_EQ(::mkdir(tooLong.c_str(), 0700), 0);
    for (const auto& c : cases) {
        c.runtime ? ::setenv("XDG_RUNTIME_DIR", c.runtime, 1) : ::unsetenv("XDG_RUNTIME_DIR");
        c.display ? ::setenv("DISPLAY", c.display, 1) : ::unsetenv("DISPLAY");
        EXPECT_FALSE(warmSocketPath(true))
            << (c.runtime ? c.runtime : "(unset)") << " " << (c.display ? c.display : "(unset)");
    }
    EXPECT_FALSE(fs::exists(folder()));
    EXPECT_FALSE(fs::exists(tooLong + "/quillo"));
}

TEST(PeerUserId, IsThisUserAcrossASocketPair) {
    int pair[2];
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
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    // The child connects, then waits until this side closes.
    const pid_t child = test::startAsOtherUser([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;
        char c;
        return ::read(fd, &c, 1) == 0 ? 0 : 3;
    });
    ASSERT_GT(child, 0);
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 30000), 1) << "the other user did not connect";
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connection, 0);

    EXPECT_EQ(peerUserId(connection), std::optional<uid_t>(test::kOtherUid));
    EXPECT_FALSE(peerIsThisUser(connection));
    ::close(connection);
    EXPECT_EQ(test::waitForExit(child, std::chrono::seconds(30)), 0);
    test::endChild(child);
    ::close(listener);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace quillo

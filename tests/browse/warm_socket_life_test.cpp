// The warm socket over a helper's life: a stale one is replaced, a hanging one is not trusted
// for long, and a helper removes its own socket, and only its own, when it ends.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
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

// A socket bound at `path` and listening, closed by the object (the file stays).
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(fd_, 4) == 0;
    }
    ~BoundSocket() { close(); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_;
};

ino_t inodeOf(const std::string& path) {
    struct stat s {};
    return ::lstat(path.c_str(), &s) == 0 ? s.st_ino : 0;
}

TEST_F(WarmSocketLife, AStaleSocketIsReplacedAndTheNextSpoofIsWarm) {
    ASSERT_EQ(::mkdir(warmFolder().c_str(), 0700), 0);
    BoundSocket stale(warmSocket());
    ASSERT_TRUE(stale.ok());
    stale.close();  // the file stays; nobody listens: a helper that was killed
    ASSERT_NE(inodeOf(warmSocket()), 0u);
    ASSERT_LT(connectUnix(warmSocket()), 0);

    LoopbackHttpServer server;
    const pid_t first = spoof(server.url("/first"), spoofHeader("https://one.example/"));
    const pid_t second = spoof(server.url("/second"), spoofHeader("https://two.example/"));
    EXPECT_EQ(second, first);
    ASSERT_TRUE(server.waitForRequests(2, kHelperWait));
    EXPECT_EQ(headerValues(headsFor(server.heads(), "/second").at(0), "Referer"),
              std::vector<std::string>{"https://two.example/"});
}

// Whether a process other than this one holds `path` open.
bool openedElsewhere(const std::string& path) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    bool found = false;
    while (dirent* process = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(process->d_name));
        if (pid <= 0 || pid == ::getpid()) continue;
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        DIR* dir = ::opendir(fds.c_str());
        if (!dir) continue;
        while (dirent* fd = ::readdir(dir)) {
            char target[4096];
            const ssize_t n = ::readlink((fds + "/" + fd->d_name).c_str(), target, sizeof target);
            if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) found = true;
        }
        ::closedir(dir);
    }
    ::closedir(proc);
    return found;
}

// Two helpers starting together: one has found the path stale, removed it and bound its own
// socket, but does not listen yet. The other, starting then, must leave that socket alone
// (here this test plays the first helper, with the lock a helper takes for its claim).
TEST_F(WarmSocketLife, AHelperStartingWhileAnotherClaimsTheSocketLeavesTheOthersSocket) {
    ASSERT_EQ(::mkdir(warmFolder().c_str(), 0700), 0);
    const std::string lockPath = warmSocket() + ".lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const int first = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, warmSocket().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(first, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const ino_t firstInode = inodeOf(warmSocket());

    LoopbackHttpServer server;
    pid_t second = 0;
    std::thread starting([&] {
        second = SpoofLauncher(kBrowserPath, kHelperWait, kHelperWait)
                     .navigate(server.url("/second"), spoofHeader("https://two.example/"));
    });
    // The second helper reaches its claim: it waits for the lock, or (without one) it takes
    // the path over.
    EXPECT_TRUE(
        waitUntil([&] { return openedElsewhere(lockPath) || inodeOf(warmSocket()) != firstInode; },
                  kHelperWait));
    ASSERT_EQ(::listen(first, 4), 0);
    ::close(lock);
    starting.join();
    helpers_.push_back(second);
    ASSERT_TRUE(server.waitForRequests(1, kHelperWait));
    EXPECT_EQ(inodeOf(warmSocket()), firstInode) << "the first helper's socket was replaced";
    ::close(first);
}

// Something listens on the socket and never answers: the spoof goes to a new helper once the
// launcher's bounded wait has passed, and that helper leaves the socket to its owner.
TEST_F(WarmSocketLife, ASilentListenerMakesTheSpoofStartANewHelper) {
    ASSERT_EQ(::mkdir(warmFolder().c_str(), 0700), 0);
    SilentUnixServer silent(warmSocket());
    const ino_t silentInode = inodeOf(warmSocket());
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
    EXPECT_EQ(inodeOf(warmSocket()), silentInode);
}

struct Ending {
    const char* name;
    bool closeWindow;  // else SIGTERM
};

void PrintTo(const Ending& e, std::ostream* out) { *out << e.name; }

class WarmSocketEnd : public HelperTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(WarmSocketEnd, TheHelperRemovesItsSocketWhenItEnds) {
    LoopbackHttpServer server;
    const pid_t helper = spoof(server.url("/"), spoofHeader("https://r.example/"));
    struct stat served {};
    ASSERT_EQ(::lstat(warmSocket().c_str(), &served), 0);
    ASSERT_TRUE(S_ISSOCK(served.st_mode));

    if (GetParam().closeWindow) {
        XSession x(display_->name());
        ASSERT_TRUE(waitUntil([&] { return !x.windowsOf(helper).empty(); }, kHelperWait));
        x.askToClose(x.windowsOf(helper).front().id);
    } else {
        ASSERT_EQ(::kill(helper, SIGTERM), 0);
    }
    EXPECT_EQ(waitForExit(helper, kHelperWait), 0);
    EXPECT_EQ(inodeOf(warmSocket()), 0u) << "the socket is still there";
}

INSTANTIATE_TEST_SUITE_P(Endings, WarmSocketEnd,
                         ::testing::Values(Ending{"LastWindowClosed", true},
                                           Ending{"Terminated", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Should the path have become another socket meanwhile, the ending helper leaves it alone.
TEST_F(WarmSocketLife, AnEndingHelperLeavesASocketThatIsNotItsOwn) {
    LoopbackHttpServer server;
    const pid_t helper = spoof(server.url("/"), spoofHeader("https://r.example/"));
    ASSERT_NE(inodeOf(warmSocket()), 0u);
    ASSERT_EQ(::unlink(warmSocket().c_str()), 0);
    BoundSocket replacement(warmSocket());
    ASSERT_TRUE(replacement.ok());
    const ino_t replacementInode = inodeOf(warmSocket());

    ASSERT_EQ(::kill(helper, SIGTERM), 0);
    EXPECT_EQ(waitForExit(helper, kHelperWait), 0);
    EXPECT_EQ(inodeOf(warmSocket()), replacementInode);
}

}  // namespace
}  // namespace quillo::test

/*
 * Sets up and tears down the helper tests and gives them ways to drive the quillo-browser helper.
 * Each test gets a fresh 0700 runtime folder and its own Xvfb display, both exported to the
 * environment before any helper starts. Every helper pid from prestart or spoof is recorded so
 * that TearDown can end it before the display goes. runHelperWithRequest runs the helper directly
 * on a socketpair handed over as descriptor 3, writes the request, closes its writing side and
 * collects the answer and the exit status under one shared deadline. The remaining functions pick
 * server request heads by target, find a helper's WebKit web processes and connect to the warm
 * socket.
 */
#include "tests/browse/helper_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "browse/referer_header.h"
#include "browse/spoof_launcher.h"
#include "browse/warm_socket.h"
#include "tests/support/child_processes.h"
#include "tests/support/http_head.h"
#include "tests/support/wait_until.h"
#include "urltext/url_rules.h"

namespace quillo::test {

// The helper binary's path is fixed at build time by the QUILLO_BROWSER_PATH macro.
const char kBrowserPath[] = QUILLO_BROWSER_PATH;

namespace {

// Reads until the other side closes or the deadline passes.
std::string readUntilDeadline(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string bytes;
    for (;;) {
        // The time left is recomputed on each pass, so poll never waits past the deadline, and a
        // wakeup by EINTR only shortens the waits that follow.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return bytes;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        // A poll error other than EINTR ends the read with what has arrived so far; EINTR and a
        // timeout loop back, and a timeout then returns at the check above.
        if (ready < 0 && errno != EINTR) return bytes;
        if (ready <= 0) continue;
        char buffer[512];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the other side closed, which is the normal end of an answer; a read error
        // other than EINTR also ends it.
        if (n <= 0) return bytes;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

// Runs once for the whole suite, before the SetUp of any test.
void HelperTest::SetUpTestSuite() { adoptOrphans(); }

void HelperTest::SetUp() {
    // mkdtemp fills in the XXXXXX in place; a 0700 folder of the user passes the private-folder
    // rules that the helper bus test checks.
    char runtime[] = "/tmp/quillo-runtime-XXXXXX";  // mkdtemp makes it 0700
    if (!::mkdtemp(runtime)) throw std::runtime_error("mkdtemp failed");
    runtime_ = runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    display_ = std::make_unique<XvfbDisplay>();
    display_->exportToEnvironment();
}

void HelperTest::TearDown() {
    // Helpers are ended first, then every other child except the Xvfb server, so nothing is left
    // running when the display is reset; -1 is passed when there is no display.
    for (pid_t helper : helpers_) endChild(helper);
    endChildrenExcept({display_ ? display_->pid() : -1});
    display_.reset();
    std::error_code ignored;
    // The error_code form keeps a missing or half-removed folder from throwing inside TearDown.
    std::filesystem::remove_all(runtime_, ignored);
}

void HelperOnScreenTest::SetUp() {
    HelperTest::SetUp();
    // The X session opens on the display that HelperTest::SetUp has just started, so it must come
    // after that call and be reset before HelperTest::TearDown ends the display.
    x_ = std::make_unique<XSession>(display_->name());
}

void HelperOnScreenTest::TearDown() {
    x_.reset();
    HelperTest::TearDown();
}

pid_t HelperTest::prestart() {
    // A running helper can give back a pid that is already recorded, so a pid is added only once.
    const pid_t pid = SpoofLauncher(kBrowserPath, kHelperWait).prestart();
    if (std::find(helpers_.begin(), helpers_.end(), pid) == helpers_.end()) helpers_.push_back(pid);
    return pid;
}

WarmSocketAddress HelperTest::warmSocket() const {
    // SetUp exported the test's runtime folder and display.
    const std::optional<WarmSocketAddress> socket = warmSocketAddress();
    if (!socket) throw std::runtime_error("no warm socket name for the test's display");
    return *socket;
}

pid_t HelperTest::spoof(const std::string& target, const std::string& headers) {
    // A running helper also gets the generous wait: on a busy machine it may answer slowly,
    // and the tests that expect it to take the spoof must not see a new helper instead.
    SpoofLauncher launcher(kBrowserPath, kHelperWait, kHelperWait);
    const pid_t pid = launcher.navigate(target, headers);
    helpers_.push_back(pid);
    return pid;
}

std::vector<std::string> headsFor(const std::vector<std::string>& heads,
                                  const std::string& target) {
    std::vector<std::string> matching;
    for (const std::string& head : heads)
        if (requestTarget(head) == target) matching.push_back(head);
    return matching;
}

std::string onlyHeadFor(const LoopbackHttpServer& server, const std::string& target) {
    // Waits until at least one head has arrived, then expects exactly one. On a timeout the EXPECT
    // fails with a count of 0, and an empty string is returned.
    waitUntil([&] { return !headsFor(server.heads(), target).empty(); }, kHelperWait);
    const std::vector<std::string> heads = headsFor(server.heads(), target);
    EXPECT_EQ(heads.size(), 1u) << target;
    return heads.empty() ? std::string() : heads.front();
}

std::vector<pid_t> webProcessesOf(pid_t helper) {
    std::vector<pid_t> found;
    for (pid_t pid : descendantsOf(helper))
        if (processName(pid) == "WebKitWebProces") found.push_back(pid);  // comm holds 15 bytes
    return found;
}

DirectRun runHelperWithRequest(const std::string& bytes) {
    DirectRun run;
    int pair[2];
    // If socketpair fails, the helper is never run and the default DirectRun is returned.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child's end is moved to descriptor 3 to match --launch-fd=3. SOCK_CLOEXEC would
        // close it at exec, so the flags of 3 are cleared. If pair[1] already is 3, dup2 is
        // skipped and fcntl still clears the flag.
        if (pair[1] != 3) ::dup2(pair[1], 3);
        ::fcntl(3, F_SETFD, 0);
        ::execl(kBrowserPath, "quillo-browser", "--launch-fd=3", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pair[1]);
    // If fork fails (pid < 0), nothing is sent and only the parent's end is closed.
    if (pid > 0) {
        size_t done = 0;
        while (done < bytes.size()) {
            // MSG_NOSIGNAL keeps a helper that has closed early from killing the test with
            // SIGPIPE; the first error stops sending, and the helper's answer is still read.
            ssize_t n = ::send(pair[0], bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::shutdown(pair[0], SHUT_WR);
        const auto deadline = std::chrono::steady_clock::now() + kHelperWait;
        run.answer = readUntilDeadline(pair[0], deadline);
        // The wait for the exit gets what is left of the same deadline, so reading and exiting
        // together stay within kHelperWait. A negative status is taken as no exit in time, and the
        // child is then ended.
        run.exitStatus = waitForExit(pid, std::chrono::duration_cast<std::chrono::milliseconds>(
                                              deadline - std::chrono::steady_clock::now()));
        if (run.exitStatus < 0) endChild(pid);
    }
    ::close(pair[0]);
    return run;
}

std::string spoofHeader(const std::string& referrer) {
    // The header the tests expect: the referrer with its query removed by StripQuery, formatted by
    // buildRefererHeader.
    return buildRefererHeader(StripQuery(referrer));
}

std::string processName(pid_t pid) {
    std::string name;
    // comm holds the name and a newline, which getline drops; a process that is gone gives an
    // empty name.
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    return name;
}

int connectUnix(const WarmSocketAddress& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket that cannot connect is closed and -1 is returned; a failed socket() is already -1.
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&socket.address), socket.length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string readUntilClosed(int fd, std::chrono::milliseconds wait) {
    // Reads the same way as runHelperWithRequest does, with a deadline counted from now.
    return readUntilDeadline(fd, std::chrono::steady_clock::now() + wait);
}

}  // namespace quillo::test

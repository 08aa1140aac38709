#include "tests/support/other_user.h"

#include <grp.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>

namespace quillo::test {
namespace {

// The exit status of a child that could not become the other user.
constexpr int kCouldNotBecome = 126;

// Leaves this process the capabilities in `kept` alone, effective and permitted, and none
// inheritable (capset(2); no libcap needed).
bool keepOnly(__u32 kept) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    data[0].effective = data[0].permitted = kept;
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

bool canActAsOtherUser() { return ::geteuid() == 0; }

bool becomeOtherUser(Permissions permissions) {
    const bool override = permissions == Permissions::overridden;
    // Without KEEPCAPS, giving up root clears every capability.
    return ::prctl(PR_SET_KEEPCAPS, override ? 1 : 0, 0, 0, 0) == 0 &&
           ::setgroups(0, nullptr) == 0 && ::setresgid(kOtherGid, kOtherGid, kOtherGid) == 0 &&
           ::setresuid(kOtherUid, kOtherUid, kOtherUid) == 0 &&
           keepOnly(override ? 1u << CAP_DAC_OVERRIDE : 0);
}

pid_t startAsOtherUser(const std::function<int()>& body, Permissions permissions) {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (!becomeOtherUser(permissions)) ::_exit(kCouldNotBecome);
    // Set after the change of user, which clears it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(kCouldNotBecome);
    ::_exit(body());
}

std::string runUnprivileged(const std::string& folder, const std::function<std::string()>& action) {
    const bool root = canActAsOtherUser();
    if (root && ::chown(folder.c_str(), kOtherUid, kOtherGid) != 0) return "chown failed";
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    const auto answer = [&] {
        ::close(pipeFds[0]);
        std::string result;
        try {
            result = action();
        } catch (const std::exception& e) {
            result = std::string("exception: ") + e.what();
        }
        (void)!::write(pipeFds[1], result.data(), result.size());
        return 0;
    };
    const pid_t child = root ? startAsOtherUser(answer, Permissions::apply) : ::fork();
    if (child == 0) ::_exit(answer());  // without root only: the fork above
    ::close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) result.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (root) (void)!::chown(folder.c_str(), 0, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCouldNotBecome && result.empty())
        return "could not become the other user";
    return result;
}

}  // namespace quillo::test

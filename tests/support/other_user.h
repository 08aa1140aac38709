#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace quillo::test {

// A second user for tests that need one: "nobody", which every Linux system has. Every test
// that runs something as another user becomes it through becomeOtherUser: in a child process
// (startAsOtherUser, runUnprivileged), or before it runs a whole test program
// (run_as_other_user, for a ctest entry).
constexpr uid_t kOtherUid = 65534;
constexpr gid_t kOtherGid = 65534;

// Whether this process can act as another user (it runs as root).
bool canActAsOtherUser();

// What the other user is let do that any user but root cannot.
enum class Permissions {
    // Nothing: permission bits stop it as they stop every user but root.
    apply,
    // Passing permission bits (CAP_DAC_OVERRIDE alone): it reaches this user's private folders,
    // while the kernel knows it as the other user in all else, the credentials of its sockets
    // (SO_PEERCRED) included.
    overridden,
};

// Makes this process kOtherUid and kOtherGid, without supplementary groups and with no
// capability but what `permissions` says. Needs root; false when any step failed (the process
// is then in between, and should end).
bool becomeOtherUser(Permissions permissions);

// Runs `body` in a child process become the other user (by default with permission bits
// overridden). The child's exit status is what `body` returns, 126 when it could not become that
// user; it gets SIGKILL if the test process ends first. `body` runs in a fork of a threaded
// process: it may only make system calls on data prepared before this call.
pid_t startAsOtherUser(const std::function<int()>& body,
                       Permissions permissions = Permissions::overridden);

// Runs `action` in a child process as the other user with permission bits applied (root ignores
// them), and returns what it returned. Without root, the child keeps the current user. `folder`
// is handed to that user first, and back after.
std::string runUnprivileged(const std::string& folder, const std::function<std::string()>& action);

}  // namespace quillo::test

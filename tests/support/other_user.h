#pragma once

#include <sys/types.h>

#include <functional>

namespace quillo::test {

// A second user for tests that need one: "nobody", which every Linux system has.
constexpr uid_t kOtherUid = 65534;
constexpr gid_t kOtherGid = 65534;

// Whether this process can start processes as another user (it runs as root).
bool canActAsOtherUser();

// Runs `body` in a child process as kOtherUid and kOtherGid, without supplementary groups and
// with no capability but CAP_DAC_OVERRIDE: permission bits do not stop it (it reaches this
// user's private folders), while the kernel knows it as the other user in all else, the
// credentials of its sockets (SO_PEERCRED) included. The child's exit status is what `body`
// returns, 126 when it could not become that user; it gets SIGKILL if the test process ends
// first. `body` runs in a fork of a threaded process: it may only make system calls on data
// prepared before this call.
pid_t startAsOtherUser(const std::function<int()>& body);

}  // namespace quillo::test

// Runs a test program as the other user of other_user.h, with permission bits applied, so that
// the cases that need them hold (root ignores them):
//   run_as_other_user PROGRAM [ARGUMENT...]
// Without root it runs PROGRAM as the current user. As the other user, HOME is /tmp and
// XDG_RUNTIME_DIR is empty. Exits 77 (a ctest entry's skip) when the other user cannot run
// PROGRAM (a folder on its path is closed to it).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/other_user.h"

int main(int argc, char** argv) {
    using namespace quillo::test;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
        return 64;
    }
    if (canActAsOtherUser()) {
        if (!becomeOtherUser(Permissions::apply)) {
            std::perror("run_as_other_user: could not become the other user");
            return 126;
        }
        if (::access(argv[1], X_OK) != 0) {
            std::printf(
                "skipped: %s cannot be run by an unprivileged user (a folder on its path "
                "is closed)\n",
                argv[1]);
            return 77;
        }
        ::setenv("HOME", "/tmp", 1);
        ::setenv("XDG_RUNTIME_DIR", "", 1);
    }
    ::execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}

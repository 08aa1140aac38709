#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>

#include "catalogue/list_error.h"
#include "catalogue/spoof_file.h"
#include "tests/support/error_of.h"
#include "tests/support/files.h"

namespace quillo::test {
namespace {

// Runs `action` in a child process and returns how it ended: "exit N" or "signal N".
std::string inChild(const std::function<int()>& action) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(action());
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

// From here on the umask system call ends the process.
bool forbidUmask() {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_umask, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// The mode of a new spoof file comes from the umask, which is read without being changed:
// setting it, even for a moment, would let another thread create a file with the wrong mode.
TEST(SaveProcessState, ANewFileGetsTheUmasksModeAndTheUmaskIsNeverSet) {
    TempFolder folder;
    const std::string spoofs = folder.file("spoofs.txt");
    const std::string ended = inChild([&] {
        ::umask(027);
        if (!forbidUmask()) return 2;
        writeSpoofFile(spoofs, "new\r\n", false);
        return 0;
    });
    ASSERT_NE(ended, "exit 2") << "no seccomp filter here";
    EXPECT_EQ(ended, "exit 0") << "the save changed the umask";
    struct stat st;
    ASSERT_EQ(::stat(spoofs.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Where hard links cannot be made (here: the spoof file is a bind mount, so a link to it
// crosses file systems) the backup is a copy, a whole file written out. A copy past the
// file-size limit must fail like any write, not raise SIGXFSZ and end the program.
TEST(SaveProcessState, ABackupCopyPastTheFileSizeLimitFailsWithoutKillingTheProgram) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to bind-mount the spoof file";
    TempFolder folder;
    const std::string spoofs = folder.file("spoofs.txt");
    const std::string source = folder.file("elsewhere.txt");
    const std::string old(64 * 1024, 'o');
    writeFile(source, old);
    writeFile(spoofs, "");

    std::string error;
    const std::string ended = inChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(source.c_str(), spoofs.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return 2;
        rlimit limit{16 * 1024, 16 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        const std::string message = errorOf([&] { writeSpoofFile(spoofs, "small\r\n", true); });
        return message == "no error" ? 1 : 0;
    });
    if (ended == "exit 2") GTEST_SKIP() << "cannot bind-mount here";
    EXPECT_EQ(ended, "exit 0") << "the save should have failed with an error";
    EXPECT_EQ(readFile(source), old);
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"elsewhere.txt", "spoofs.txt"}));
}

}  // namespace
}  // namespace quillo::test

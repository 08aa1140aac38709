#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/fd.h"
#include "catalogue/save_steps.h"
#include "catalogue/spoof_file.h"
#include "tests/support/files.h"

namespace quillo::test {
namespace {

// A process id that no process has now: a child that has ended and been reaped.
pid_t goneProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Whether a temporary file is still in use is told by its lock, not by the process id in its
// name: a save in another PID namespace (a container sharing the folder) has an id that
// means nothing here, and a leftover may carry an id that a new process has taken since.
TEST(TemporarySweep, ASaveRemovesLeftoversWhoseLockItCanTakeAndNoOther) {
    TempFolder folder;
    const std::string spoofs = folder.file("spoofs.txt");
    writeFile(spoofs, "old\r\n");

    const std::string lockedDead =
        folder.file(".spoofs.txt." + std::to_string(goneProcessId()) + ".Lk3dX9");
    const std::string unlockedDead =
        folder.file(".spoofs.txt." + std::to_string(goneProcessId()) + ".Un1ock");
    const std::string unlockedLive =
        folder.file(".spoofs.txt." + std::to_string(::getpid()) + ".Mine00");
    for (const std::string& path : {lockedDead, unlockedDead, unlockedLive})
        writeFile(path, "partial");
    // Held the way a running save holds its temporary file, on an open file of its own.
    Fd holder(::open(lockedDead.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(holder.ok());
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);

    writeSpoofFile(spoofs, "new\r\n", false);

    EXPECT_TRUE(exists(lockedDead)) << "a temporary file whose save still runs was removed";
    EXPECT_EQ(readFile(lockedDead), "partial");
    EXPECT_FALSE(exists(unlockedDead));
    EXPECT_FALSE(exists(unlockedLive));
    EXPECT_EQ(readFile(spoofs), "new\r\n");

    holder.reset();
    writeSpoofFile(spoofs, "newer\r\n", false);
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"spoofs.txt"}));
}

// While a save runs, its temporary file is locked, so another save's sweep leaves it alone.
std::string savedInside;
std::string spoofsInside;
bool innerLockRefused = false;

void saveAgainWhileWritten(SaveStep step) {
    if (step != SaveStep::TextWritten) return;
    setSaveStepObserver(nullptr);
    for (const std::string& name : namesIn(savedInside)) {
        if (name.rfind(".spoofs.txt.", 0) != 0) continue;
        Fd probe(::open((savedInside + "/" + name).c_str(), O_RDONLY | O_CLOEXEC));
        innerLockRefused = probe.ok() && ::flock(probe.get(), LOCK_EX | LOCK_NB) != 0;
    }
    writeSpoofFile(spoofsInside, "inner\r\n", false);
}

TEST(TemporarySweep, ASaveUnderWayKeepsItsTemporaryFileFromAnotherSave) {
    TempFolder folder;
    savedInside = folder.path();
    spoofsInside = folder.file("spoofs.txt");
    writeFile(spoofsInside, "old\r\n");

    setSaveStepObserver(saveAgainWhileWritten);
    writeSpoofFile(spoofsInside, "outer\r\n", false);
    setSaveStepObserver(nullptr);

    EXPECT_TRUE(innerLockRefused);
    EXPECT_EQ(readFile(spoofsInside), "outer\r\n");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"spoofs.txt"}));
}

}  // namespace
}  // namespace quillo::test

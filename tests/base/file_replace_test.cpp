// The replace of a file in a folder that every writer of Quillo's uses: the name holds the old
// bytes or the new ones, a link at the name is replaced and never followed, and nothing of a
// replace that failed is left.

#include "base/file_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "base/fd.h"
#include "tests/support/files.h"

namespace quillo::test {
namespace {

using Strings = std::vector<std::string>;

// Uses lstat, so a link at the path reports its own mode, not its target's; this is what lets the
// cases below tell a replaced link from a followed one.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

// An O_PATH handle on the folder, which replaceFile takes as the folder that the name "report" is
// resolved in.
Fd openFolder(const TempFolder& folder) {
    return Fd(::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

TEST(FileReplace, WhatWasAtTheNameIsReplacedAndALinkIsNeverFollowed) {
    // Each case puts something at "report" before the replace; `replaced` says whether replaceFile
    // must succeed over it.
    const struct {
        const char* what;
        std::function<void(const TempFolder&)> make;
        bool replaced;
    } cases[] = {
        {"nothing", [](const TempFolder&) {}, true},
        {"a file", [](const TempFolder& f) { writeFile(f.file("report"), "old"); }, true},
        {"a link to a file",
         [](const TempFolder& f) {
             // If the link were followed, "victim" would end up holding "new" instead of
             // "precious", which the check at the end of the loop catches.
             writeFile(f.file("victim"), "precious");
             ASSERT_EQ(::symlink(f.file("victim").c_str(), f.file("report").c_str()), 0);
         },
         true},
        {"a dangling link",
         [](const TempFolder& f) {
             ASSERT_EQ(::symlink(f.file("absent").c_str(), f.file("report").c_str()), 0);
         },
         true},
        {"a folder",
         [](const TempFolder& f) { ASSERT_EQ(::mkdir(f.file("report").c_str(), 0700), 0); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        c.make(folder);
        // The names taken before the replace; afterwards the folder must hold exactly these, so a
        // leftover temporary file or a new file made through a link shows up as an extra name.
        const Strings before = namesIn(folder.path());
        const Fd dir = openFolder(folder);
        ASSERT_TRUE(dir.ok());
        const std::optional<ReplaceFailure> failure = replaceFile(dir.get(), "report", "new", 0600);
        // An empty optional means success, so `!failure` is true exactly when the case expects the
        // name to be replaced.
        EXPECT_EQ(!failure, c.replaced);
        if (c.replaced) {
            EXPECT_TRUE(S_ISREG(modeOf(folder.file("report"))));
            EXPECT_EQ(readFile(folder.file("report")), "new");
        } else {
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->step, ReplaceFailure::Step::Writing);
            EXPECT_EQ(failure->error, EISDIR);
        }
        Strings after = before;
        // For "nothing", `before` is empty and the replace adds "report"; for a file or a link,
        // "report" was already listed, so the list stays the same.
        if (c.replaced && after.empty()) after = {"report"};
        EXPECT_EQ(namesIn(folder.path()), after) << "a temporary file was left, or a link followed";
        // Only the "a link to a file" case makes "victim".
        if (::access(folder.file("victim").c_str(), F_OK) == 0) {
            EXPECT_EQ(readFile(folder.file("victim")), "precious");
        }
    }
}

TEST(FileReplace, ANewFileHasTheModeGivenNarrowedByTheUmask) {
    const struct {
        mode_t mode;
        mode_t umask;
        mode_t expected;
    } cases[] = {
        {0600, 0, 0600}, {0640, 0, 0640}, {0666, 022, 0644}, {0666, 077, 0600}, {0600, 022, 0600},
    };
    // Worked case: mode 0666 under umask 022 gives 0666 & ~022 = 0644. The old file is made 0644
    // first, so the cases that expect 0600 or 0640 show that the new file does not take the old
    // one's mode.
    for (const auto& c : cases) {
        TempFolder folder;
        writeFile(folder.file("report"), "old");
        ASSERT_EQ(::chmod(folder.file("report").c_str(), 0644), 0);
        const Fd dir = openFolder(folder);
        // The umask is set for the whole process, so it is put back straight after the call.
        const mode_t previous = ::umask(c.umask);
        const std::optional<ReplaceFailure> failure =
            replaceFile(dir.get(), "report", "new", c.mode);
        ::umask(previous);
        ASSERT_FALSE(failure);
        // The mask keeps the permission and special bits and drops the file type bits.
        EXPECT_EQ(modeOf(folder.file("report")) & 07777, c.expected)
            << std::oct << c.mode << " under umask " << c.umask;
    }
}

TEST(FileReplace, AReplacementGivenUpBeforeItsRenameLeavesNothing) {
    TempFolder folder;
    writeFile(folder.file("spoofs.txt"), "old");
    const Fd dir = openFolder(folder);
    std::string temporary;
    {
        // The replacement leaves its scope without ever being renamed into place; the temporary
        // file it wrote must go with it.
        std::optional<FileReplacement> file =
            FileReplacement::create(dir.get(), "spoofs.txt", 0600);
        ASSERT_TRUE(file);
        temporary = file->temporaryName();
        EXPECT_TRUE(isTemporaryNameOf(temporary, "spoofs.txt")) << temporary;
        EXPECT_TRUE(file->write("new"));
        EXPECT_TRUE(file->flush());
        // While the replacement lives, its temporary file sits beside the old file and holds the
        // new bytes.
        EXPECT_EQ(namesIn(folder.path()), (Strings{temporary, "spoofs.txt"}));
    }
    EXPECT_EQ(namesIn(folder.path()), Strings{"spoofs.txt"});
    EXPECT_EQ(readFile(folder.file("spoofs.txt")), "old");
}

// A write past the file-size limit would raise SIGXFSZ and end the program with the temporary
// file left; it fails like any write instead.
TEST(FileReplace, AWritePastTheFileSizeLimitFailsAndLeavesTheOldFile) {
    TempFolder folder;
    writeFile(folder.file("report"), "old");
    // Forked so that the limit and any SIGXFSZ affect only the child. Its exit status reports the
    // result: 0 for a Writing failure with EFBIG, 1 for any other result, 2 if the limit could not
    // be set.
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        const Fd dir = openFolder(folder);
        const std::optional<ReplaceFailure> failure =
            replaceFile(dir.get(), "report", std::string(64 * 1024, 'x'), 0600);
        ::_exit(failure && failure->step == ReplaceFailure::Step::Writing && failure->error == EFBIG
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A death by signal here means the write past the 4096-byte limit was not turned into a
    // failure.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(namesIn(folder.path()), Strings{"report"});
    EXPECT_EQ(readFile(folder.file("report")), "old");
}

// The accepted form, by these cases: a dot, the exact target name, a dot, a decimal id above zero,
// a dot, and six letters or digits.
TEST(FileReplace, OnlyATemporaryFileOfTheNameIsTakenForOne) {
    const struct {
        const char* entry;
        bool temporary;
    } cases[] = {
        {".spoofs.txt.1234.Ab9xZ0", true},
        {".spoofs.txt.1.aaaaaa", true},
        {"spoofs.txt", false},
        {"spoofs.txt.1234.Ab9xZ0", false},  // not hidden
        {".spoofs.txt.0.Ab9xZ0", false},    // no process has id 0
        {".spoofs.txt..Ab9xZ0", false},     // no id
        {".spoofs.txt.-12.Ab9xZ0", false},  // nor a negative one
        {".spoofs.txt.12a.Ab9xZ0", false},
        {".spoofs.txt.1234.Ab9xZ", false},    // five letters
        {".spoofs.txt.1234.Ab9xZ01", false},  // seven
        {".spoofs.txt.1234.Ab-xZ0", false},
        {".spoofs.txt.1234_Ab9xZ0", false},
        {".spoofs.txt.bak.1234.Ab9xZ0", false},  // another file's
        {".spoofs.tx.1234.Ab9xZ0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTemporaryNameOf(c.entry, "spoofs.txt"), c.temporary) << c.entry;
}

}  // namespace
}  // namespace quillo::test

#include "catalogue/spoof_file_keeper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/description_list.h"
#include "catalogue/list_error.h"
#include "catalogue/save_steps.h"
#include "tests/support/child_processes.h"
#include "tests/support/files.h"
#include "tests/support/other_user.h"

namespace quillo::test {
namespace {

// One run of Quillo at the file level: the lists of its main window, read at the start.
struct QuilloRun {
    DescriptionList descriptions;
    StrictList targets, referrers, scratch;
    Catalogue catalogue{descriptions, targets, referrers, [] { return -1; }};
    SpoofFileKeeper keeper;
    std::string loadMessage;

    explicit QuilloRun(const std::string& path) : keeper(path) {
        loadMessage = keeper.load(catalogue);
    }

    void add(const std::string& description) { catalogue.appendEntry(description, "t", "r"); }
    // The close: the message it shows, or the error that keeps the window open.
    std::string close() {
        try {
            return keeper.save(catalogue, scratch);
        } catch (const QuilloError& e) {
            return std::string("error: ") + e.what();
        }
    }
};

std::string keptAs(const std::string& backup) {
    return "spoofs.txt was changed by another program while Quillo was open. What it held was "
           "kept as " +
           backup + ".";
}

// The identity of a file and its times, to tell that it was not written.
std::string stamp(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return "none";
    return std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_nsec);
}

// The step at which a forked close stops itself (SIGSTOP), for the parent to let it go on.
SaveStep stopAt;

void stopAtChosenStep(SaveStep step) {
    if (step == stopAt) ::raise(SIGSTOP);
}

// A close in a child process that stops itself at `step`; finish() lets it go on and returns
// what it said.
class ForkedClose {
public:
    ForkedClose(QuilloRun& run, SaveStep step) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        stopAt = step;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            setSaveStepObserver(stopAtChosenStep);
            const std::string said = run.close();
            ::_exit(::write(fds[1], said.data(), said.size()) < 0 ? 1 : 0);
        }
        ::close(fds[1]);
        output_ = fds[0];
    }
    ~ForkedClose() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitUntilEnded(pid_);
        }
        if (output_ >= 0) ::close(output_);
    }
    bool stopped() const { return pid_ > 0 && waitUntilStopped(pid_); }
    std::string finish() {
        ::kill(pid_, SIGCONT);
        const bool ended = waitUntilEnded(pid_);
        pid_ = -1;
        std::string said;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(output_, buffer, sizeof buffer)) > 0) said.append(buffer, n);
        return ended ? said : "the close did not end well";
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

class SpoofFileKeeperTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::string spoofs = folder.file("spoofs.txt");
};

// Two runs close at the same moment, as a logout closes them: the second waits for the first,
// wherever in its save the first is, then keeps the first one's file as a backup. Both closes
// are stopped at chosen steps, so the interleaving is exact.
TEST_F(SpoofFileKeeperTest, TwoRunsClosingAtOnceTakeTurnsAndLoseNeitherEntry) {
    for (SaveStep firstStop : {SaveStep::Locked, SaveStep::TemporaryCreated, SaveStep::TextWritten,
                               SaveStep::Flushed, SaveStep::Renamed}) {
        SCOPED_TRACE("first close stopped at step " + std::to_string(static_cast<int>(firstStop)));
        writeFile(spoofs, "old;t;r\r\n");
        QuilloRun first(spoofs), second(spoofs);
        first.add("first run");
        second.add("second run");

        ForkedClose firstClose(first, firstStop);
        ASSERT_TRUE(firstClose.stopped());
        ForkedClose secondClose(second, SaveStep::WaitingForLock);
        ASSERT_TRUE(secondClose.stopped()) << "the second close did not wait for the first";
        EXPECT_EQ(firstClose.finish(), "");
        EXPECT_EQ(secondClose.finish(), keptAs(spoofs + ".bak"));

        EXPECT_EQ(readFile(spoofs), "old;t;r\r\nsecond run;t;r\r\n");
        EXPECT_EQ(readFile(spoofs + ".bak"), "old;t;r\r\nfirst run;t;r\r\n");
        EXPECT_EQ(namesIn(folder.path()),
                  (std::vector<std::string>{"spoofs.txt", "spoofs.txt.bak"}));
        ::unlink((spoofs + ".bak").c_str());
    }
}

// A close that cannot have its turn within the wait changes nothing and says so; the window
// stays open, and the next close, once the other save is done, keeps that one's file.
TEST_F(SpoofFileKeeperTest, ACloseThatGetsNoTurnInTimeChangesNothingAndALaterOneSaves) {
    writeFile(spoofs, "old;t;r\r\n");
    QuilloRun first(spoofs), second(spoofs);
    first.add("first run");
    second.add("second run");
    second.keeper.setLockWait(std::chrono::milliseconds(0));

    ForkedClose firstClose(first, SaveStep::TextWritten);
    ASSERT_TRUE(firstClose.stopped());
    EXPECT_EQ(second.close(), "error: Another program is saving " + spoofs +
                                  ". Nothing was written; close again to save.");
    EXPECT_EQ(readFile(spoofs), "old;t;r\r\n");
    EXPECT_EQ(firstClose.finish(), "");
    EXPECT_EQ(second.close(), keptAs(spoofs + ".bak"));
    EXPECT_EQ(readFile(spoofs), "old;t;r\r\nsecond run;t;r\r\n");
    EXPECT_EQ(readFile(spoofs + ".bak"), "old;t;r\r\nfirst run;t;r\r\n");
}

// Neither run found a file; the first to close creates one, which the other then keeps.
TEST_F(SpoofFileKeeperTest, AFileThatAppearedAfterTheRunFoundNoneIsKept) {
    QuilloRun first(spoofs), second(spoofs);
    EXPECT_EQ(first.loadMessage, "No Spoofs.txt found");
    second.add("second run");
    EXPECT_EQ(second.close(), "");
    first.add("first run");
    EXPECT_EQ(first.close(), keptAs(spoofs + ".bak"));
    EXPECT_EQ(readFile(spoofs), "first run;t;r\r\n");
    EXPECT_EQ(readFile(spoofs + ".bak"), "second run;t;r\r\n");
}

// The file changed from outside (a text editor) while the run was open.
TEST_F(SpoofFileKeeperTest, AnOutsideChangeIsKeptAndOnlyARealChangeCounts) {
    struct Case {
        const char* name;
        std::function<void(const std::string& spoofs)> change;
        bool kept;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&) {}, false},
        {"times only",
         [](const std::string& spoofs) {
             timespec later[2] = {{0, UTIME_NOW}, {2000000000, 0}};
             ::utimensat(AT_FDCWD, spoofs.c_str(), later, 0);
         },
         false},
        {"rewritten in place, same size, same times",
         [](const std::string& spoofs) {
             struct stat before;
             ::stat(spoofs.c_str(), &before);
             writeFile(spoofs, "OLD;t;r\r\n");
             const timespec same[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, spoofs.c_str(), same, 0);
         },
         true},
        {"replaced by an editor",
         [](const std::string& spoofs) {
             writeFile(spoofs + "~", "old;t;r\r\nedited;t;r\r\n");
             ::rename((spoofs + "~").c_str(), spoofs.c_str());
         },
         true},
        {"saved again unchanged",
         [](const std::string& spoofs) {
             writeFile(spoofs + "~", "old;t;r\r\n");
             ::rename((spoofs + "~").c_str(), spoofs.c_str());
         },
         false},
        {"removed", [](const std::string& spoofs) { ::unlink(spoofs.c_str()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(spoofs, "old;t;r\r\n");
        QuilloRun run(spoofs);
        c.change(spoofs);
        const std::string changed = readFile(spoofs);
        const std::string said = run.close();
        EXPECT_EQ(readFile(spoofs), "old;t;r\r\n");
        if (c.kept) {
            EXPECT_EQ(readFile(spoofs + ".bak"), changed);
            EXPECT_EQ(said, keptAs(spoofs + ".bak"));
        } else {
            EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"spoofs.txt"});
            EXPECT_EQ(said, "");
        }
        ::unlink((spoofs + ".bak").c_str());
    }
}

// A run that closed and closes again compares against what it wrote, not what it read; an
// earlier backup is never overwritten.
TEST_F(SpoofFileKeeperTest, ALaterCloseComparesWithWhatThisRunWrote) {
    writeFile(spoofs, "old;t;r\r\n");
    writeFile(spoofs + ".bak", "an earlier backup");
    QuilloRun run(spoofs);
    writeFile(spoofs, "outside;t;r\r\n");
    run.add("added");
    EXPECT_EQ(run.close(), keptAs(spoofs + ".bak2"));
    EXPECT_EQ(readFile(spoofs + ".bak"), "an earlier backup");
    EXPECT_EQ(readFile(spoofs + ".bak2"), "outside;t;r\r\n");

    run.add("added later");
    EXPECT_EQ(run.close(), "");
    EXPECT_EQ(readFile(spoofs), "old;t;r\r\nadded;t;r\r\nadded later;t;r\r\n");
    EXPECT_EQ(namesIn(folder.path()),
              (std::vector<std::string>{"spoofs.txt", "spoofs.txt.bak", "spoofs.txt.bak2"}));
}

// A close with nothing to write leaves the file as it is: not replaced, its times unchanged.
TEST_F(SpoofFileKeeperTest, ACloseWithNothingChangedLeavesTheFileAlone) {
    for (const std::string bytes : {"a;t;r\r\nb;t;r\r\n", ""}) {
        writeFile(spoofs, bytes);
        const std::string before = stamp(spoofs);
        QuilloRun run(spoofs);
        EXPECT_EQ(run.close(), "");
        EXPECT_EQ(run.close(), "");
        EXPECT_EQ(stamp(spoofs), before);
        // A change is written; closing again after it writes nothing more.
        run.add("added");
        EXPECT_EQ(run.close(), "");
        EXPECT_EQ(readFile(spoofs), bytes + "added;t;r\r\n");
        const std::string written = stamp(spoofs);
        EXPECT_NE(written, before);
        EXPECT_EQ(run.close(), "");
        EXPECT_EQ(stamp(spoofs), written);
    }
}

// Whether the file holds the catalogue's text is told byte for byte, however the two differ: a
// change that keeps the size is a change too.
TEST_F(SpoofFileKeeperTest, TheFileHoldsTheCatalogueOnlyWhenEveryByteIsTheSame) {
    const std::string big(200 * 1024, 'x');  // a target past one read of the file
    DescriptionList descriptions;
    StrictList targets, referrers;
    Catalogue catalogue{descriptions, targets, referrers, [] { return -1; }};
    catalogue.appendEntry("a", "t", "r");
    catalogue.appendEntry("b", big, "r");
    const struct {
        const char* name;
        std::string file;
        bool holds;
    } cases[] = {
        {"the same", "a;t;r\r\nb;" + big + ";r\r\n", true},
        {"one byte other at the end, same size", "a;t;r\r\nb;" + big + ";s\r\n", false},
        {"one byte other at the start, same size", "c;t;r\r\nb;" + big + ";r\r\n", false},
        {"LF LF for CR LF, same size", "a;t;r\n\nb;" + big + ";r\r\n", false},
        {"shorter", "a;t;r\r\n", false},
        {"longer", "a;t;r\r\nb;" + big + ";r\r\nc;t;r\r\n", false},
    };
    for (const auto& c : cases) {
        writeFile(spoofs, c.file);
        EXPECT_EQ(spoofFileHolds(spoofs, catalogue), c.holds) << c.name;
    }
}

// Where nothing can be written, a close with nothing to write still closes; with an entry
// added, the same close is refused and changes nothing, and the window stays open.
TEST(SpoofFileKeeper, NothingToWriteNeverKeepsTheWindowOpenWhereNothingCanBeWritten) {
    struct Case {
        const char* name;
        std::function<void(const std::string& spoofs)> make;
        mode_t folderMode;
    };
    const auto file = [](const std::string& spoofs) { writeFile(spoofs, "a;t;r\r\nb;t;r\r\n"); };
    const Case cases[] = {
        {"a read-only file",
         [&](const std::string& spoofs) {
             file(spoofs);
             ::chmod(spoofs.c_str(), 0444);
         },
         0755},
        {"a read-only folder", file, 0555},
        {"a folder named spoofs.txt",
         [](const std::string& spoofs) { ::mkdir(spoofs.c_str(), 0755); }, 0755},
        {"a FIFO named spoofs.txt",
         [](const std::string& spoofs) { ::mkfifo(spoofs.c_str(), 0644); }, 0755},
        {"no file, in a read-only folder", [](const std::string&) {}, 0555},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder place;
        const std::string spoofs = place.file("spoofs.txt");
        c.make(spoofs);
        (void)!::lchown(spoofs.c_str(), 65534, 65534);  // as root: the unprivileged user's
        ::chmod(place.path().c_str(), c.folderMode);
        const std::string before = stamp(spoofs);
        const std::string said = runUnprivileged(place.path(), [&] {
            QuilloRun unchanged(spoofs), changed(spoofs);
            changed.add("added");
            return unchanged.close() + "|" + changed.close();
        });
        EXPECT_EQ(said, "|error: Cannot create file " + spoofs);
        EXPECT_EQ(stamp(spoofs), before);
        ::chmod(place.path().c_str(), 0755);
        EXPECT_EQ(namesIn(place.path()).size(), before == "none" ? 0u : 1u);
    }
}

// A load that kept less than the file held (data after a byte 26, a description longer than
// the list keeps) says nothing, as the load always did; the first save keeps the whole old
// file under the next free backup name, as after "Your Spoof.txt has errors".
TEST_F(SpoofFileKeeperTest, ALoadThatKeptLessKeepsTheFileAtTheFirstSave) {
    struct Case {
        const char* name;
        std::string file;
        std::string saved;  // the file after the first save, which added nothing
        bool kept;
    };
    const std::string longer(5000, 'd');
    const std::string cut(kMaxDescriptionBytes, 'd');
    const Case cases[] = {
        {"data after a byte 26", "one;t;r\r\n\x1A\r\ntwo;t;r\r\nthree;t;r\r\n", "one;t;r\r\n",
         true},
        {"a byte 26 ending a line", "one;t;r\x1Atwo;t;r\r\n", "one;t;r\r\n", true},
        {"a description cut", longer + ";t;r\r\nb;t;r\r\n", cut + ";t;r\r\nb;t;r\r\n", true},
        {"a byte 26 at the very end", "one;t;r\r\n\x1A", "one;t;r\r\n", false},
        {"a description that fits", cut + ";t;r\r\n", cut + ";t;r\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(spoofs + ".bak", "an earlier backup");
        writeFile(spoofs, c.file);
        QuilloRun run(spoofs);
        EXPECT_EQ(run.loadMessage, "");
        EXPECT_EQ(run.close(), "");
        EXPECT_EQ(readFile(spoofs), c.saved);
        EXPECT_EQ(readFile(spoofs + ".bak"), "an earlier backup");
        if (c.kept) {
            EXPECT_EQ(readFile(spoofs + ".bak2"), c.file);
        }
        run.add("added");
        EXPECT_EQ(run.close(), "");
        EXPECT_EQ(readFile(spoofs), c.saved + "added;t;r\r\n");
        EXPECT_EQ(namesIn(folder.path()).size(), c.kept ? 3u : 2u) << "one backup at the most";
        ::unlink((spoofs + ".bak").c_str());
        ::unlink((spoofs + ".bak2").c_str());
    }
}

// A symbolic spoofs.txt is followed only where the kernel's rule for links in shared folders
// (protected_symlinks) would follow it: the link is this user's, or its folder is not both
// sticky and writable by all, or the link's owner owns the folder. Elsewhere another user's
// link, planted in /tmp say, would have a save replace any file of this user's.
TEST_F(SpoofFileKeeperTest, ALinkIsFollowedOnlyWhereTheKernelWouldFollowIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the link another owner";
    constexpr uid_t kOther = 65534;
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {"this user's link in a shared folder", 01777, 0, 0, true},
        {"another user's link, folder not sticky", 0777, 0, kOther, true},
        {"another user's link, sticky folder not writable by all", 01775, 0, kOther, true},
        {"another user's link in a shared folder of theirs", 01777, kOther, kOther, true},
        {"another user's link in a shared folder", 01777, 0, kOther, false},
    };
    const std::string victim = folder.file("bashrc");
    const std::string shared = folder.file("shared");
    const std::string link = shared + "/spoofs.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(victim, "export PATH\r\n");
        ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
        ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);

        QuilloRun run(link);
        run.add("added");
        EXPECT_EQ(run.close(), c.followed ? "" : "error: Cannot create file " + link);
        EXPECT_EQ(readFile(victim),
                  c.followed ? ";;export PATH\r\nadded;t;r\r\n" : "export PATH\r\n");
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"bashrc", "shared"}));
        EXPECT_EQ(namesIn(shared), std::vector<std::string>{"spoofs.txt"});
        ASSERT_EQ(std::system(("rm -rf '" + shared + "'").c_str()), 0);
    }
}

// The backup's path in the message is whole even where the working folder's path is longer
// than PATH_MAX, which getcwd into a buffer of that size cannot give.
TEST_F(SpoofFileKeeperTest, TheBackupsPathIsWholeInAFolderDeeperThanPathMax) {
    const std::string name(250, 'n');
    std::string deep = folder.path();
    std::string previous(PATH_MAX, '\0');
    ASSERT_NE(::getcwd(previous.data(), previous.size()), nullptr);
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    while (deep.size() <= PATH_MAX) {
        ASSERT_EQ(::mkdir(name.c_str(), 0755), 0);
        ASSERT_EQ(::chdir(name.c_str()), 0);
        deep += "/" + name;
    }
    writeFile("spoofs.txt", "old;t;r\r\n");
    std::string said;
    {
        QuilloRun run("spoofs.txt");
        writeFile("spoofs.txt", "changed;t;r\r\n");
        said = run.close();
    }
    const std::string backup = readFile("spoofs.txt.bak");
    ASSERT_EQ(::chdir(previous.c_str()), 0);
    EXPECT_EQ(said, keptAs(deep + "/spoofs.txt.bak"));
    EXPECT_EQ(backup, "changed;t;r\r\n");
}

}  // namespace
}  // namespace quillo::test

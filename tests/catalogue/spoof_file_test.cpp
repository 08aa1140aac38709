/*
 * Tests loading and saving the spoof file on real files in a fresh temporary folder. loadSpoofFile
 * reports Missing, Complete or Incomplete and hands each parsed line to a callback. writeSpoofFile
 * replaces the text byte for byte, keeps the permission bits and any symbolic link, and can keep
 * numbered backups. When it fails, the old file stays whole and no temporary file is left. Tests
 * that need a lack of permission run their step through runUnprivileged on the folder.
 */
#include "catalogue/spoof_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "catalogue/list_error.h"
#include "tests/support/error_of.h"
#include "tests/support/files.h"
#include "tests/support/other_user.h"

namespace quillo::test {
namespace {

// The outcome of one load, with each line flattened to description|target|referrer so that a whole
// load compares as one vector.
struct Loaded {
    LoadOutcome outcome;
    std::vector<std::string> entries;
};

Loaded load(const std::string& path) {
    Loaded loaded;
    // The callback appends, so entries come out in the order the loader delivers the lines.
    loaded.outcome = loadSpoofFile(path, [&](SpoofLine&& line) {
        loaded.entries.push_back(line.description + "|" + line.target + "|" + line.referrer);
    });
    return loaded;
}

class SpoofFileTest : public ::testing::Test {
protected:
    TempFolder folder;
    // The fixture only names this path; no file exists until a test writes one.
    std::string spoofs = folder.file("spoofs.txt");
};

TEST_F(SpoofFileTest, MissingFileAndFolderOfThatNameCountAsMissing) {
    EXPECT_EQ(load(spoofs).outcome, LoadOutcome::Missing);
    // A folder at the path also counts as Missing, not Incomplete.
    ASSERT_EQ(::mkdir(spoofs.c_str(), 0755), 0);
    EXPECT_EQ(load(spoofs).outcome, LoadOutcome::Missing);
}

TEST_F(SpoofFileTest, EmptyFileGivesNoEntries) {
    writeFile(spoofs, "");
    Loaded loaded = load(spoofs);
    EXPECT_EQ(loaded.outcome, LoadOutcome::Complete);
    EXPECT_TRUE(loaded.entries.empty());
}

TEST_F(SpoofFileTest, WriteThenLoadGivesEveryByteBack) {
    // Bytes that are not UTF-8, as a file written on Windows may hold.
    const std::string text =
        "caf\xE9;http://example.com/\xFF\xFE?q=\x80;http://r.example/\xA0x?y\r\n"
        ";;\r\n"
        "d;t;r;with;more\r\n";
    // With false, no backup is asked for; the backup test passes true.
    writeSpoofFile(spoofs, text, false);
    // The file read back equals the text exactly, so the writer adds no line end and converts no
    // bytes.
    EXPECT_EQ(readFile(spoofs), text);
    Loaded loaded = load(spoofs);
    EXPECT_EQ(loaded.outcome, LoadOutcome::Complete);
    // The last line keeps everything after the second ';' in the referrer, and ";;" gives three
    // empty fields rather than being skipped.
    EXPECT_EQ(loaded.entries,
              (std::vector<std::string>{
                  "caf\xE9|http://example.com/\xFF\xFE?q=\x80|http://r.example/\xA0x?y", "||",
                  "d|t|r;with;more"}));
}

TEST_F(SpoofFileTest, EmptyTextWritesAZeroByteFile) {
    writeFile(spoofs, "old;entry;here\r\n");
    // Empty text truncates the file instead of leaving the old entry in place.
    writeSpoofFile(spoofs, "", false);
    struct stat st;
    ASSERT_EQ(::stat(spoofs.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(SpoofFileTest, ReplacingKeepsPermissionBitsAndLeavesNoTemporaryFile) {
    writeFile(spoofs, "old\r\n");
    ASSERT_EQ(::chmod(spoofs.c_str(), 0640), 0);
    writeSpoofFile(spoofs, "new\r\n", false);
    struct stat st;
    ASSERT_EQ(::stat(spoofs.c_str(), &st), 0);
    // Masking with 07777 compares the permission, setuid, setgid and sticky bits but not the
    // file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(spoofs), "new\r\n");
    // Only spoofs.txt is listed, so the temporary file used for the replacement is gone.
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"spoofs.txt"}));
}

TEST_F(SpoofFileTest, ASymbolicLinkStaysALinkAndItsTargetGetsTheText) {
    ASSERT_EQ(::mkdir(folder.file("real").c_str(), 0755), 0);
    writeFile(folder.file("real/list.txt"), "old\r\n");
    // The relative link target is resolved against the link's own folder, so it points at
    // real/list.txt.
    ASSERT_EQ(::symlink("real/list.txt", spoofs.c_str()), 0);
    writeSpoofFile(spoofs, "new\r\n", false);
    struct stat st;
    ASSERT_EQ(::lstat(spoofs.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(folder.file("real/list.txt")), "new\r\n");
    EXPECT_EQ(namesIn(folder.file("real")), (std::vector<std::string>{"list.txt"}));
}

TEST_F(SpoofFileTest, BackupsAreKeptAndNeverOverwritten) {
    writeFile(spoofs, "first\r\n");
    // The first backup is named .bak; the second becomes .bak2 because .bak already exists, so no
    // earlier backup is overwritten.
    EXPECT_EQ(writeSpoofFile(spoofs, "second\r\n", true), spoofs + ".bak");
    EXPECT_EQ(writeSpoofFile(spoofs, "third\r\n", true), spoofs + ".bak2");
    EXPECT_EQ(readFile(spoofs), "third\r\n");
    EXPECT_EQ(readFile(spoofs + ".bak"), "first\r\n");
    EXPECT_EQ(readFile(spoofs + ".bak2"), "second\r\n");
    // No file yet: nothing to keep.
    ::unlink(spoofs.c_str());
    // With no file to keep, the write still succeeds and returns an empty backup path.
    EXPECT_EQ(writeSpoofFile(spoofs, "fourth\r\n", true), "");
}

TEST_F(SpoofFileTest, UnwritableFileOrFolderRefusesAndChangesNothing) {
    struct Case {
        const char* name;
        mode_t fileMode;
        mode_t folderMode;
    };
    const Case cases[] = {
        {"read-only file", 0444, 0755},
        {"folder not writable", 0644, 0555},
    };
    for (const Case& c : cases) {
        writeFile(spoofs, "old;entry;kept\r\n");
        ASSERT_EQ(::chmod(spoofs.c_str(), c.fileMode), 0);
        // Under root the file is given to a fixed other owner id; otherwise the owner stays the
        // current user.
        ASSERT_EQ(::chown(spoofs.c_str(), ::geteuid() == 0 ? 65534 : ::geteuid(), -1), 0);
        ASSERT_EQ(::chmod(folder.path().c_str(), c.folderMode), 0);
        std::string error = runUnprivileged(folder.path(), [&] {
            return errorOf([&] { writeSpoofFile(spoofs, "new\r\n", false); });
        });
        ::chmod(folder.path().c_str(), 0755);
        // Both cases fail with the same message, whether the file or its folder is not writable.
        EXPECT_EQ(error, "Cannot create file " + spoofs) << c.name;
        EXPECT_EQ(readFile(spoofs), "old;entry;kept\r\n") << c.name;
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"spoofs.txt"})) << c.name;
        ::chmod(spoofs.c_str(), 0644);
    }
}

TEST_F(SpoofFileTest, AWriteThatFallsShortLeavesTheOldFileWhole) {
    const std::string old = "old;entry;kept\r\n";
    writeFile(spoofs, old);
    ASSERT_EQ(::chown(spoofs.c_str(), ::geteuid() == 0 ? 65534 : ::geteuid(), -1), 0);
    // The child's file-size limit is smaller than the new text.
    std::string error = runUnprivileged(folder.path(), [&] {
        // Caps the child's file size at 4096 bytes, so writing 100000 bytes must fall short part
        // way.
        rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
        return errorOf([&] { writeSpoofFile(spoofs, std::string(100000, 'x'), false); });
    });
    // The short write surfaces as this error rather than as a partly replaced file.
    EXPECT_EQ(error, "Stream write error");
    EXPECT_EQ(readFile(spoofs), old);
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"spoofs.txt"}));
}

TEST_F(SpoofFileTest, UnreadableFileIsIncomplete) {
    writeFile(spoofs, "a;b;c\r\n");
    // Mode 0200 lets the owner write but not read, so the unprivileged load finds the file but
    // cannot read it, giving Incomplete rather than Missing.
    ASSERT_EQ(::chmod(spoofs.c_str(), 0200), 0);
    std::string outcome = runUnprivileged(folder.path(), [&] {
        return load(spoofs).outcome == LoadOutcome::Incomplete ? "incomplete" : "other";
    });
    EXPECT_EQ(outcome, "incomplete");
}

TEST_F(SpoofFileTest, AFailedAppendStopsTheReadingAndKeepsEarlierEntries) {
    writeFile(spoofs, "a;b;c\r\nd;e;f\r\ng;h;i\r\n");
    std::vector<std::string> appended;
    LoadOutcome outcome = loadSpoofFile(spoofs, [&](SpoofLine&& line) {
        // The third call throws; the loader stops there, returns Incomplete and keeps the two
        // lines already appended.
        if (appended.size() == 2) throw QuilloError("Unable to insert a line");
        appended.push_back(line.description);
    });
    EXPECT_EQ(outcome, LoadOutcome::Incomplete);
    EXPECT_EQ(appended, (std::vector<std::string>{"a", "d"}));
}

}  // namespace
}  // namespace quillo::test

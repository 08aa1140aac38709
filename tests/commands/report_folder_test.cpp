// The report folder of `quillo check`: only a folder of the user's own that nobody else may
// write to is used, and a link found in it is replaced, never followed.

#include "commands/report_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "commands/junit_report.h"
#include "tests/support/other_user.h"

namespace quillo::test {
namespace {

using namespace quillo::commands;

// Checks ReportFolder::open and write, and writeWholeFile for the JUnit file, on real files.
// ReportFolderTest gives each test its own QTemporaryDir, and path joins names onto it. Each test
// sets up the disk with POSIX calls, then checks the error text, which must name the folder or
// file, and what is left on disk. modeOf uses lstat, so a link reports its own mode; that lets a
// test tell a link apart from the regular file that replaced it. An rmdir that succeeds proves a
// folder was empty, which is how leftover temporary files are ruled out.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

mode_t modeOf(const std::string& path) {
    struct stat status {};
    // If lstat fails, the zeroed status gives mode 0 and the EXPECT reports the path.
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode;
}

class ReportFolderTest : public ::testing::Test {
protected:
    // The ASSERT in SetUp ends the test before any path is built on a folder that was never made.
    void SetUp() override { ASSERT_TRUE(temporary_.isValid()); }
    std::string path(const std::string& name) const {
        return temporary_.filePath(QString::fromStdString(name)).toStdString();
    }
    QTemporaryDir temporary_;
};

// A folder of another user's: as root, one given to the tests' second user; as that user (the
// unprivileged run), one of root's.
std::string foreignFolder(const std::string& made) {
    // When not root, "/" is owned by root and so belongs to another user. As root, a folder is
    // made and handed to the second user with mode 0755, so ownership is the only thing wrong with
    // it.
    if (::geteuid() != 0) return "/";
    EXPECT_EQ(::mkdir(made.c_str(), 0755), 0);
    EXPECT_EQ(::chown(made.c_str(), test::kOtherUid, test::kOtherGid), 0);
    return made;
}

TEST_F(ReportFolderTest, AFolderOthersCouldPlantLinksInIsRefused) {
    const std::string writable = path("writable"), groupWritable = path("group"),
                      target = path("target");
    ASSERT_EQ(::mkdir(writable.c_str(), 0700), 0);
    // mkdir's mode is cut by the umask, so chmod sets 0777 (and 0770 below) exactly.
    ASSERT_EQ(::chmod(writable.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(groupWritable.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(groupWritable.c_str(), 0770), 0);
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    // The link points at a folder of the user's own, so being a link is the only reason to refuse
    // it. The trailing-slash case is one that path lookup would follow through the link.
    ASSERT_EQ(::symlink(target.c_str(), path("link").c_str()), 0);
    const struct {
        std::string folder;
        std::string message;
    } cases[] = {
        {foreignFolder(path("foreign")), "belongs to another user"},
        {writable, "may be written by other users"},
        {groupWritable, "may be written by other users"},
        {path("link"), "is a symbolic link"},
        {path("link") + "/", "is a symbolic link"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ReportFolder::open(c.folder, error)) << c.folder;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find(c.folder), std::string::npos) << "the message names the folder";
    }
    // rmdir works only on an empty folder, so an empty target proves that no open wrote into it.
    EXPECT_EQ(::rmdir(target.c_str()), 0) << "nothing was written through the link";
}

TEST_F(ReportFolderTest, ANewFolderIsTheUsersAloneAndSoAreItsFiles) {
    // Neither "made" nor "report" exists beforehand, so open has to create both levels.
    const std::string folder = path("made/report");
    std::string error;
    const std::optional<ReportFolder> report = ReportFolder::open(folder, error);
    ASSERT_TRUE(report) << error;
    EXPECT_EQ(modeOf(folder) & 07777, 0700u);
    EXPECT_EQ(report->write("report.json", "[]"), "");
    EXPECT_EQ(bytesOf(folder + "/report.json"), "[]");
    EXPECT_EQ(modeOf(folder + "/report.json") & 07777, 0600u);
    // No temporary file is left beside it.
    EXPECT_EQ(::rmdir(folder.c_str()), -1);
    EXPECT_EQ(::unlink((folder + "/report.json").c_str()), 0);
    EXPECT_EQ(::rmdir(folder.c_str()), 0);
}

TEST_F(ReportFolderTest, ALinkInTheFolderIsReplacedAndItsTargetIsUntouched) {
    const std::string folder = path("report");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::vector<std::string> names = {"index.html", "report.json", "entry-001.png"};
    for (const std::string& name : names) {
        writeBytes(path("victim-" + name), "precious " + name);
        // Each report name is a link to a victim file outside the folder that holds "precious
        // <name>".
        ASSERT_EQ(::symlink(path("victim-" + name).c_str(), (folder + "/" + name).c_str()), 0);
    }
    // A dangling link at a name is no way in either.
    ASSERT_EQ(::symlink(path("absent").c_str(), (folder + "/entry-002.png").c_str()), 0);

    std::string error;
    const std::optional<ReportFolder> report = ReportFolder::open(folder, error);
    ASSERT_TRUE(report) << error;
    for (const std::string& name : names) EXPECT_EQ(report->write(name, "new " + name), "") << name;
    EXPECT_EQ(report->write("entry-002.png", "new"), "");

    for (const std::string& name : names) {
        EXPECT_EQ(bytesOf(path("victim-" + name)), "precious " + name);
        // modeOf uses lstat, so a regular file here means the link itself was replaced.
        EXPECT_TRUE(S_ISREG(modeOf(folder + "/" + name))) << name;
        EXPECT_EQ(bytesOf(folder + "/" + name), "new " + name);
    }
    // Writing through the dangling link would have created "absent", and it still does not exist.
    EXPECT_NE(::access(path("absent").c_str(), F_OK), 0);
}

TEST_F(ReportFolderTest, AFileThatCannotBeWrittenIsNamedAndLeavesNothing) {
    const std::string folder = path("report");
    std::string error;
    const std::optional<ReportFolder> report = ReportFolder::open(folder, error);
    ASSERT_TRUE(report) << error;
    // With a folder at that name, the write must fail.
    ASSERT_EQ(::mkdir((folder + "/index.html").c_str(), 0700), 0);  // a folder in its place
    const std::string message = report->write("index.html", "<html>");
    EXPECT_NE(message.find("cannot write " + folder + "/index.html"), std::string::npos) << message;
    EXPECT_EQ(::rmdir((folder + "/index.html").c_str()), 0);
    // Once index.html is removed the report folder can be removed too, so the failed write left no
    // temporary file.
    EXPECT_EQ(::rmdir(folder.c_str()), 0) << "no temporary file is left";
}

// The JUnit file, which may lie in a folder others read, is made new at each run with the mode
// the umask gives: under umask 077 nobody else reads the targets and their queries.
TEST(JunitFile, ANewFileHasTheModeTheUmaskGives) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const std::string path = temporary.filePath("junit.xml").toStdString();
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{077, 0600}, {022, 0644}, {027, 0640}};
    for (const auto& c : cases) {
        writeBytes(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);  // the old file's mode is not taken over
        // The umask is process-wide, so it is restored straight after the one write under test.
        const mode_t previous = ::umask(c.umask);
        const QString error = writeWholeFile(path, "<testsuites/>");
        ::umask(previous);
        EXPECT_EQ(error.toStdString(), "");
        EXPECT_EQ(modeOf(path) & 07777, c.mode) << "under umask " << std::oct << c.umask;
        EXPECT_EQ(bytesOf(path), "<testsuites/>");
    }
    EXPECT_EQ(
        QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"junit.xml"})
        << "no temporary file is left";
    const std::string missing = temporary.filePath("missing/junit.xml").toStdString();
    // A missing parent folder makes creation fail, and the message names the path and the system's
    // error text.
    EXPECT_EQ(writeWholeFile(missing, "x").toStdString(),
              "cannot write " + missing + " (creating it: No such file or directory)");
}

}  // namespace
}  // namespace quillo::test

/*
 * Checks where helperPathFor looks for the quillo-browser helper, using a scratch prefix with bin/
 * and libexec/quillo/ folders. The libexec place is chosen first, the binary's own folder comes
 * next, and neither PATH nor the working directory is searched.
 */
#include "browse/helper_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace quillo::test {
namespace {

namespace fs = std::filesystem;

// A scratch prefix laid out as an installation (bin/, libexec/quillo/), removed afterwards.
class HelperLocationTest : public ::testing::Test {
protected:
    // Each test gets its own unique prefix, so helpers placed by one test never show in another; a
    // failed ASSERT stops the test here.
    void SetUp() override {
        char name[] = "/tmp/quillo-prefix-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        prefix = name;
        fs::create_directories(prefix + "/bin");
        fs::create_directories(prefix + "/libexec/quillo");
    }
    void TearDown() override { fs::remove_all(prefix); }
    // An empty file is enough for these tests. The mode is set explicitly because fopen's file
    // follows the umask.
    void placeHelper(const std::string& path, mode_t mode) {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    std::string prefix;
};

TEST_F(HelperLocationTest, TheInstalledPlaceComesFirstThenBesideTheExecutable) {
    const std::string installed = prefix + "/libexec/quillo/quillo-browser";
    const std::string beside = prefix + "/bin/quillo-browser";
    // This path is given with no file placed yet, so installedHelperPath names the libexec place
    // without checking that a file is there.
    EXPECT_EQ(quillo::installedHelperPath(prefix + "/bin"), installed);
    struct Case {
        bool atInstalled, atBeside;
        std::string expected;
    };
    const Case cases[] = {
        {true, true, installed},
        {true, false, installed},
        {false, true, beside},
        {false, false, installed},  // named where it belongs, so the error says so
    };
    // Both files are removed before each case, so what one case placed never carries into the
    // next.
    for (const Case& c : cases) {
        fs::remove(installed);
        fs::remove(beside);
        if (c.atInstalled) placeHelper(installed, 0755);
        if (c.atBeside) placeHelper(beside, 0755);
        EXPECT_EQ(quillo::helperPathFor(prefix + "/bin"), c.expected)
            << c.atInstalled << c.atBeside;
    }
}

TEST_F(HelperLocationTest, NeitherTheWorkingDirectoryNorPathIsSearched) {
    const std::string decoy = prefix + "/decoy";
    fs::create_directories(decoy);
    placeHelper(decoy + "/quillo-browser", 0755);
    // getenv may return null. PATH and the working directory are restored before any expectation
    // is checked, so a failure cannot leave them changed.
    const std::string oldPath = ::getenv("PATH") ? ::getenv("PATH") : "";
    const fs::path oldFolder = fs::current_path();
    ::setenv("PATH", decoy.c_str(), 1);
    fs::current_path(decoy);
    // The decoy is both on PATH and the working directory. The libexec path is still returned even
    // with no helper there, as in the case with neither file.
    const std::string found = quillo::helperPathFor(prefix + "/bin");
    fs::current_path(oldFolder);
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(found, prefix + "/libexec/quillo/quillo-browser");
    // Without its own folder it gives the bare name, which the launcher refuses to search for.
    EXPECT_EQ(quillo::helperPathFor(""), "quillo-browser");
}

}  // namespace
}  // namespace quillo::test

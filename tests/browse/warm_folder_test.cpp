// The folder of the warm socket: made for this user alone, and not used when others could
// reach it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/browse/helper_fixture.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"

namespace quillo::test {
namespace {

namespace fs = std::filesystem;

using WarmFolder = HelperTest;

TEST_F(WarmFolder, IsMadeForThisUserAloneWithTheDisplaysSocketInIt) {
    ASSERT_FALSE(fs::exists(warmFolder()));
    LoopbackHttpServer server;
    spoof(server.url("/"), spoofHeader("https://r.example/"));

    struct stat folder {};
    ASSERT_EQ(::lstat(warmFolder().c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.st_uid, ::geteuid());
    // The display ":<n>" gives the socket "display-_<n>".
    const std::string socket = warmFolder() + "/display-_" + display_->name().substr(1);
    struct stat served {};
    ASSERT_EQ(::lstat(socket.c_str(), &served), 0);
    EXPECT_TRUE(S_ISSOCK(served.st_mode));
    EXPECT_EQ(served.st_uid, ::geteuid());
}

struct UnsafeFolder {
    const char* name;
    mode_t mode;   // of the folder, or of the one the link points to
    bool symlink;  // the folder is a symbolic link
};

void PrintTo(const UnsafeFolder& c, std::ostream* out) { *out << c.name; }

class WarmFolderUnsafe : public HelperTest, public ::testing::WithParamInterface<UnsafeFolder> {};

// Each spoof starts a helper of its own, and still arrives as it should.
TEST_P(WarmFolderUnsafe, IsNotUsed) {
    const UnsafeFolder& c = GetParam();
    const std::string real = c.symlink ? runtime_ + "/elsewhere" : warmFolder();
    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
    if (c.symlink) {
        ASSERT_EQ(::symlink(real.c_str(), warmFolder().c_str()), 0);
    }

    LoopbackHttpServer server;
    const pid_t first = spoof(server.url("/first"), spoofHeader("https://one.example/"));
    const pid_t second = spoof(server.url("/second"), spoofHeader("https://two.example/"));
    EXPECT_NE(first, second);
    ASSERT_TRUE(server.waitForRequests(2, kHelperWait));
    for (const auto& [target, referer] :
         {std::pair<std::string, std::string>{"/first", "https://one.example/"},
          {"/second", "https://two.example/"}}) {
        const std::vector<std::string> heads = headsFor(server.heads(), target);
        ASSERT_EQ(heads.size(), 1u) << target;
        EXPECT_EQ(headerValues(heads.front(), "Referer"), std::vector<std::string>{referer});
    }
    EXPECT_TRUE(fs::is_empty(real)) << "a socket was made in the unsafe folder";
    struct stat after {};
    ASSERT_EQ(::stat(real.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.mode) << "the folder found was changed";
}

INSTANTIATE_TEST_SUITE_P(Folders, WarmFolderUnsafe,
                         ::testing::Values(UnsafeFolder{"GroupBits", 0750, false},
                                           UnsafeFolder{"OtherBits", 0701, false},
                                           UnsafeFolder{"SymbolicLink", 0700, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillo::test

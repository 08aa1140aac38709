// The warm socket is an abstract name: a running helper answers there, and no socket file is
// made for it anywhere.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "browse/warm_socket.h"
#include "tests/browse/helper_fixture.h"
#include "tests/support/loopback_http_server.h"

namespace quillo::test {
namespace {

namespace fs = std::filesystem;

using WarmName = HelperTest;

TEST_F(WarmName, TheHelperServesTheNameAndMakesNoSocketFile) {
    LoopbackHttpServer server;
    spoof(server.url("/"), spoofHeader("https://r.example/"));

    const int connection = connectUnix(warmSocket());
    ASSERT_GE(connection, 0) << "nothing answers at the name";
    EXPECT_TRUE(peerIsThisUser(connection));
    ::close(connection);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(runtime_)) {
        struct stat s {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &s), 0);
        EXPECT_FALSE(S_ISSOCK(s.st_mode)) << entry.path();
    }
}

}  // namespace
}  // namespace quillo::test

// The helper's name for a display, and which runtime folder counts as usable.

#include "browse/helper_bus.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace quillo::test {
namespace {

// Each display gets one bus name: the prefix "X" for X and "Wayland_" for Wayland, with every '.',
// ':', '/' and '-' turned into '_'. For example, ":0.1" becomes "org.quillo.Browser.X_0_1".
TEST(HelperBusName, IsOneValidNamePerDisplay) {
    const struct {
        HelperDisplay display;
        std::string name;
    } cases[] = {
        {{false, ":0"}, "org.quillo.Browser.X_0"},
        {{false, ":0.1"}, "org.quillo.Browser.X_0_1"},
        {{false, "localhost:10.0"}, "org.quillo.Browser.Xlocalhost_10_0"},
        {{true, "wayland-0"}, "org.quillo.Browser.Wayland_wayland_0"},
        {{true, "/run/user/1000/wayland-1"}, "org.quillo.Browser.Wayland__run_user_1000_wayland_1"},
    };
    for (const auto& c : cases) EXPECT_EQ(helperBusName(c.display), c.name) << c.display.name;

    // A bus name holds at most 255 bytes; two long displays still get two names.
    const std::string a = helperBusName({true, std::string(300, 'a') + "1"});
    const std::string b = helperBusName({true, std::string(300, 'a') + "2"});
    EXPECT_LE(a.size(), 255u);
    EXPECT_NE(a, b);
}

// Each test starts with none of the four variables that these tests set, whatever the environment
// held before.
class HelperDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND", "XDG_RUNTIME_DIR"})
            ::unsetenv(name);
    }
};

// With nothing set there is no display. WAYLAND_DISPLAY wins over DISPLAY, and a GDK_BACKEND that
// lists x11 first turns the choice back to X.
TEST_F(HelperDisplayTest, IsWaylandFirstAsGtkPicksIt) {
    EXPECT_FALSE(helperDisplay());
    ::setenv("DISPLAY", ":3", 1);
    EXPECT_EQ(helperBusName(*helperDisplay()), "org.quillo.Browser.X_3");
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_EQ(helperBusName(*helperDisplay()), "org.quillo.Browser.Wayland_wayland_0");
    ::setenv("GDK_BACKEND", "x11,wayland", 1);
    EXPECT_EQ(helperBusName(*helperDisplay()), "org.quillo.Browser.X_3");
}

// The folder is usable only when XDG_RUNTIME_DIR is an absolute path, is not a symlink, has mode
// 0700 with no group access and belongs to the user. The link points to a folder that passes all
// the other rules.
TEST_F(HelperDisplayTest, OnlyAPrivateRuntimeFolderOfTheUserIsUsable) {
    char folder[] = "/tmp/quillo-runtime-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string link = std::string(folder) + "-link";
    ASSERT_EQ(::symlink(folder, link.c_str()), 0);

    EXPECT_FALSE(usableRuntimeFolder()) << "unset";
    ::setenv("XDG_RUNTIME_DIR", folder, 1);
    EXPECT_EQ(usableRuntimeFolder(), std::string(folder));
    ASSERT_EQ(::chmod(folder, 0750), 0);
    EXPECT_FALSE(usableRuntimeFolder()) << "open to its group";
    ASSERT_EQ(::chmod(folder, 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", link.c_str(), 1);
    EXPECT_FALSE(usableRuntimeFolder()) << "a link";
    ::setenv("XDG_RUNTIME_DIR", "relative/folder", 1);
    EXPECT_FALSE(usableRuntimeFolder()) << "relative";
    // Another user's folder: root can make one for "nobody".
    if (::geteuid() == 0) {
        // After the chown the folder is still 0700 and absolute, so only its owner makes it
        // unusable.
        ASSERT_EQ(::chown(folder, 65534, 65534), 0);
        ::setenv("XDG_RUNTIME_DIR", folder, 1);
        EXPECT_FALSE(usableRuntimeFolder()) << "another user's";
    }
    ::unlink(link.c_str());
    ::rmdir(folder);
}

}  // namespace
}  // namespace quillo::test

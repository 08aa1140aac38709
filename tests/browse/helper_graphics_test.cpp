// Without a GPU, GTK in the helper sets up no GLX (which loaded Mesa's GLX driver and took
// about 0.15 s of each start), and the spoof window still shows its page.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/child_processes.h"
#include "tests/support/helper_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_windows.h"

namespace quillo::test {
namespace {

bool machineHasGpuRenderNode() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

// Mesa's GLX driver, which GTK's GLX setup maps into the process (WebKit's own EGL display
// maps Mesa's EGL driver, not this one).
bool mapsGlxDriver(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libGLX_mesa") != std::string::npos) return true;
    return false;
}

using HelperGraphics = HelperOnScreenTest;

TEST_F(HelperGraphics, WithoutAGpuGtkSetsUpNoGlxAndThePageStillShows) {
    if (machineHasGpuRenderNode()) GTEST_SKIP() << "this machine has a GPU render node";
    LoopbackHttpServer server;
    server.addPage("/page", "<!DOCTYPE html><title>Drawn</title><p>drawn");
    const pid_t helper = spoof(server.url("/page"), spoofReferrer("https://r.example/"));
    ASSERT_GT(helper, 0);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const TopWindow& w : x_->windowsOf(helper))
                if (w.title == "Drawn") return true;
            return false;
        },
        kHelperWait));
    EXPECT_FALSE(mapsGlxDriver(helper));
    // Nothing the helper started was told to turn GL off.
    for (pid_t pid : descendantsOf(helper)) {
        std::ifstream environment("/proc/" + std::to_string(pid) + "/environ");
        std::string variable;
        while (std::getline(environment, variable, '\0'))
            EXPECT_NE(variable.rfind("GDK_GL=", 0), 0u) << processName(pid);
    }
}

}  // namespace
}  // namespace quillo::test

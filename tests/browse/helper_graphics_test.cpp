// Without a GPU, GTK in the helper sets up no GLX (which loaded Mesa's GLX driver and took
// about 0.15 s of each start), and the spoof window still shows its page. A page that draws as
// pages do (a CSS animation, a 2D canvas, WebGL) is drawn in the spoof window.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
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

// A block that a CSS animation slides across the page, a 2D canvas filled green, and a WebGL
// canvas cleared to red when the page gets a WebGL context; the title says whether it did.
constexpr char kDrawingPage[] = R"(<!DOCTYPE html><title>Drawing</title>
<style>
body { margin: 0; background: #fff; }
#slide { position: absolute; left: 0; top: 0; width: 50px; height: 50px; background: #00f;
         animation: slide 2s linear infinite alternate; }
@keyframes slide { from { transform: translateX(0); } to { transform: translateX(400px); } }
canvas { position: absolute; left: 0; }
</style>
<div id="slide"></div>
<canvas id="flat" width="200" height="100" style="top: 100px"></canvas>
<canvas id="gl" width="200" height="100" style="top: 250px"></canvas>
<script>
const flat = document.getElementById("flat").getContext("2d");
flat.fillStyle = "#0f0";
flat.fillRect(0, 0, 200, 100);
const gl = document.getElementById("gl").getContext("webgl", {preserveDrawingBuffer: true});
if (gl) {
    gl.clearColor(1, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
}
document.title = gl ? "Drawn with WebGL" : "Drawn without WebGL";
</script>)";
constexpr int kCanvasPixels = 200 * 100;
constexpr uint32_t kGreen = 0x00ff00, kBlue = 0x0000ff, kRed = 0xff0000;

int pixelsOfColour(const WindowPixels& pixels, uint32_t colour) {
    int count = 0;
    for (uint32_t pixel : pixels.rgb) count += pixel == colour;
    return count;
}

// The leftmost column where the window shows `colour`; none when it shows none.
std::optional<int> leftmostOfColour(const WindowPixels& pixels, uint32_t colour) {
    std::optional<int> leftmost;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < (leftmost ? *leftmost : pixels.width); ++x)
            if (pixels.at(x, y) == colour) leftmost = x;
    return leftmost;
}

TEST_F(HelperGraphics, APageWithACssAnimationAndCanvasesIsDrawnInTheSpoofWindow) {
    LoopbackHttpServer server;
    server.addPage("/drawing", kDrawingPage);
    const pid_t helper = spoof(server.url("/drawing"), spoofReferrer("https://r.example/"));
    ASSERT_GT(helper, 0);
    TopWindow window;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const TopWindow& w : x_->windowsOf(helper))
                if (w.title == "Drawn with WebGL" || w.title == "Drawn without WebGL") window = w;
            return window.id != 0;
        },
        kHelperWait));
    const bool webGl = window.title == "Drawn with WebGL";
    // The canvases drawn whole (the page is drawn at its own size), and the sliding block seen
    // in at least two places as the animation moves it.
    std::set<int> blockPlaces;
    WindowPixels shown;
    EXPECT_TRUE(waitUntil(
        [&] {
            shown = x_->pixelsOf(window.id);
            if (const std::optional<int> block = leftmostOfColour(shown, kBlue))
                blockPlaces.insert(*block);
            return pixelsOfColour(shown, kGreen) >= kCanvasPixels &&
                   (!webGl || pixelsOfColour(shown, kRed) >= kCanvasPixels) &&
                   blockPlaces.size() >= 2;
        },
        kHelperWait))
        << "green " << pixelsOfColour(shown, kGreen) << ", red " << pixelsOfColour(shown, kRed)
        << " (" << window.title << "), block places seen " << blockPlaces.size();
}

}  // namespace
}  // namespace quillo::test

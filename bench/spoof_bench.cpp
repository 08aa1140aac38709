// Times a spoof from the press of "Spoof" to its request arriving at a loopback HTTP server,
// on an Xvfb display this program starts, against a cold Chromium opening the same URL.
//   spoof_bench quillo-cold|quillo-warm|chromium-cold RUNS
// Prints one line per run: "<figure> <milliseconds>".
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/child_processes.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/xvfb_display.h"
#include "ui/Unit1.h"
#include "ui/message_boxes.h"
#include "ui/windows.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kArrivalWait = std::chrono::seconds(60);
constexpr auto kPauseBetweenSpoofs = std::chrono::seconds(2);

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One catalogue entry per run, each with its own target, and none selected yet.
void loadEntries(quillo::test::LoopbackHttpServer& server, int runs) {
    std::ofstream file("spoofs.txt", std::ios::binary | std::ios::trunc);
    for (int i = 0; i < runs + 1; ++i)
        file << "run " << i << ";" << server.url("/spoof?run=" + std::to_string(i))
             << ";http://referrer.example/list?page=" << i << "\r\n";
    file.close();
    Form1->LoadSpoofs();
}

bool spoofOnce(quillo::test::LoopbackHttpServer& server, int entry, double& ms) {
    const size_t before = server.heads().size();
    Form1->ComboBox1->setCurrentIndex(entry);
    const auto start = Clock::now();
    Form1->Button1Click(Form1->Button1);
    if (!server.waitForRequests(before + 1, kArrivalWait)) return false;
    ms = millisecondsSince(start);
    return true;
}

int quilloSpoofs(bool warm, int runs, pid_t keep) {
    quillo::test::LoopbackHttpServer server;
    createWindows();
    loadEntries(server, runs);
    int entry = 0;
    if (warm) {  // the helper that later spoofs find running
        double ignored;
        if (!spoofOnce(server, entry++, ignored)) return 1;
    }
    for (int run = 0; run < runs; ++run) {
        // A user takes a moment between spoofs; the helper readies its next window meanwhile.
        if (warm) std::this_thread::sleep_for(kPauseBetweenSpoofs);
        double ms;
        if (!spoofOnce(server, entry++, ms)) return 1;
        std::printf("%s %.1f\n", warm ? "spoof-warm" : "spoof-cold", ms);
        std::fflush(stdout);
        if (!warm) quillo::test::endChildrenExcept({keep});
    }
    quillo::test::endChildrenExcept({keep});
    destroyWindows();
    return 0;
}

int chromiumSpoofs(int runs, pid_t keep) {
    quillo::test::LoopbackHttpServer server;
    for (int run = 0; run < runs; ++run) {
        const std::string profile = "chromium-profile-" + std::to_string(run);
        const std::string url = server.url("/chromium?run=" + std::to_string(run));
        const size_t before = server.heads().size();
        const auto start = Clock::now();
        pid_t child = ::fork();
        if (child == 0) {
            ::setsid();
            const std::string dataDir = "--user-data-dir=" + profile;
            ::execlp("chromium", "chromium", "--no-sandbox", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-gpu", "--disable-quic", dataDir.c_str(),
                     url.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const bool arrived = server.waitForRequests(before + 1, kArrivalWait);
        const double ms = millisecondsSince(start);
        ::kill(-child, SIGTERM);
        quillo::test::endChildrenExcept({keep});
        if (!arrived) return 1;
        std::printf("chromium-cold %.1f\n", ms);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: spoof_bench quillo-cold|quillo-warm|chromium-cold RUNS\n");
        return 2;
    }
    char folder[] = "/tmp/quillo-spoof-bench-XXXXXX";
    if (!::mkdtemp(folder) || ::chdir(folder) != 0) return 1;
    // A runtime folder of its own: the warm figure meets only the helper this run started.
    const std::string runtime = std::string(folder) + "/runtime";
    if (::mkdir(runtime.c_str(), 0700) != 0 || ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1) != 0)
        return 1;
    quillo::test::adoptOrphans();
    quillo::test::XvfbDisplay display;
    display.exportToEnvironment();
    // Quillo's own windows need no screen here; the browser windows go to Xvfb.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    quillo::ui::setMessageSink([](auto, const QString&, const QString& text) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    });

    const std::string mode = argv[1];
    const int runs = std::atoi(argv[2]);
    int result = 2;
    if (mode == "quillo-cold")
        result = quilloSpoofs(false, runs, display.pid());
    else if (mode == "quillo-warm")
        result = quilloSpoofs(true, runs, display.pid());
    else if (mode == "chromium-cold")
        result = chromiumSpoofs(runs, display.pid());
    display.stop();
    std::system((std::string("rm -rf ") + folder).c_str());
    return result;
}

// Times a spoof from the press of "Spoof" to its request arriving at a loopback HTTP server,
// on an Xvfb display this program starts, against a cold Chromium opening the same URL.
//   spoof_bench quillo-cold|quillo-warm|quillo-chosen|quillo-burst|quillo-stall|add-after-spoof|
//               helper-idle|chromium-cold|chromium-idle|open-warm|check-20|check-memory|
//               check-compare-20|check-compare-memory|check-settle-20|check-har-20 RUNS
// open-warm: `quillo open` with a helper running, from its start to its request arriving.
// check-20: `quillo check` of 20 loopback entries with 2 jobs, start to end ("check-20"),
// against 20 `chromium --headless --screenshot` runs of the same pages one after the other
// ("chromium-screenshots-20"), in turns.
// check-memory: the peak memory (resident, KiB) of `quillo check` over 50 and 200 busy pages
// (a screenshot of about 1 MB each), 2 jobs ("check-50-kib", "check-200-kib"), and of the same
// program that only prints its help ("check-empty-kib").
// check-compare-20: `quillo check` of the 20 entries ("check-20"), then with --compare
// ("check-compare-20"), in turns. check-compare-memory: check-memory with --compare
// ("check-compare-50-kib", "check-compare-200-kib"). check-settle-20: the 20 entries with
// --settle 0 ("check-20-settle-0") and with the default quiet time ("check-20"), in turns;
// check-har-20: without and with --har ("check-har-20"), in turns.
// Prints one line per run: "<figure> <value>" (milliseconds; for helper-idle, "helper-pss
// <MB>" and "helper-gone <seconds after its last window closed>").
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_programs.h"
#include "bench/held_display.h"
#include "browse/helper_bus.h"
#include "browse/helper_location.h"
#include "browse/spoof_launcher.h"
#include "tests/support/child_processes.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/session_bus.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_display.h"
#include "ui/Unit1.h"
#include "ui/addedit.h"
#include "ui/message_boxes.h"
#include "ui/windows.h"

namespace {

using quillo::bench::Clock;
using quillo::bench::millisecondsSince;
using quillo::bench::peakKibOfQuillo;
using quillo::bench::quilloProgram;
using quillo::bench::runToEnd;
// The private session bus of the run, which the helpers' names are on; never ended mid-run.
pid_t busPid = -1;
constexpr auto kArrivalWait = std::chrono::seconds(60);
constexpr auto kPauseBetweenSpoofs = std::chrono::seconds(2);

// One catalogue entry per run, each with its own target, and none selected yet.
void loadEntries(quillo::test::LoopbackHttpServer& server, int runs) {
    std::ofstream file("spoofs.txt", std::ios::binary | std::ios::trunc);
    for (int i = 0; i < runs + 1; ++i)
        file << "run " << i << ";" << server.url("/spoof?run=" + std::to_string(i))
             << ";http://referrer.example/list?page=" << i << "\r\n";
    file.close();
    Form1->LoadSpoofs();
}

// Quillo's three windows, as the program makes them, with `entries` entries loaded.
void openWindows(quillo::test::LoopbackHttpServer& server, int entries) {
    createMainWindow();
    createDialogs();
    loadEntries(server, entries);
}

bool spoofOnce(quillo::test::LoopbackHttpServer& server, int entry, double& ms) {
    const size_t before = server.heads().size();
    Form1->ComboBox1->setCurrentIndex(entry);
    const auto start = Clock::now();
    Form1->Button1Click(Form1->Button1);
    // The launch goes on in the main window's event loop, which runs meanwhile.
    while (server.heads().size() <= before) {
        if (millisecondsSince(start) > std::chrono::milliseconds(kArrivalWait).count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ms = millisecondsSince(start);
    return true;
}

int quilloSpoofs(bool warm, int runs, pid_t keep) {
    quillo::test::LoopbackHttpServer server;
    openWindows(server, runs);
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
        if (!warm) quillo::test::endChildrenExcept({keep, busPid});
    }
    quillo::test::endChildrenExcept({keep, busPid});
    destroyWindows();
    return 0;
}

// Runs the main window's event loop for `wait`, as it runs while the user does nothing.
void runEventsFor(std::chrono::milliseconds wait) {
    const auto end = Clock::now() + wait;
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool arrivedFor(const quillo::test::LoopbackHttpServer& server, const std::string& path) {
    for (const std::string& head : server.heads())
        if (head.find("GET " + path + " ") != std::string::npos) return true;
    return false;
}

// The user chooses entry 0 (which starts the helper ahead of need) and presses "Spoof" 1.5 s
// later; the first spoof of each run, in a fresh run without any helper.
int chosenSpoofs(int runs, pid_t keep) {
    quillo::test::LoopbackHttpServer server;
    for (int run = 0; run < runs; ++run) {
        openWindows(server, 1);
        Form1->ComboBox1->setCurrentIndex(0);
        emit Form1->ComboBox1->activated(0);
        runEventsFor(std::chrono::milliseconds(1500));
        double ms;
        if (!spoofOnce(server, 0, ms)) return 1;
        std::printf("spoof-chosen %.1f\n", ms);
        std::fflush(stdout);
        destroyWindows();
        quillo::test::endChildrenExcept({keep, busPid});
    }
    return 0;
}

// Five spoofs pressed 300 ms apart (each of its own entry), 1.5 s after the first choice; each
// timed from its press to its own request arriving.
int burstSpoofs(int runs, pid_t keep) {
    constexpr int kSpoofs = 5;
    for (int run = 0; run < runs; ++run) {
        quillo::test::LoopbackHttpServer server;  // of this run alone: its paths repeat
        openWindows(server, kSpoofs);
        emit Form1->ComboBox1->activated(0);
        runEventsFor(std::chrono::milliseconds(1500));
        Clock::time_point pressed[kSpoofs];
        double ms[kSpoofs] = {};
        for (int i = 0; i < kSpoofs; ++i) {
            Form1->ComboBox1->setCurrentIndex(i);
            pressed[i] = Clock::now();
            Form1->Button1Click(Form1->Button1);
            const auto next = pressed[i] + std::chrono::milliseconds(300);
            while (Clock::now() < next) {
                for (int j = 0; j <= i; ++j)
                    if (ms[j] == 0 && arrivedFor(server, "/spoof?run=" + std::to_string(j)))
                        ms[j] = millisecondsSince(pressed[j]);
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            }
        }
        const auto end = Clock::now() + kArrivalWait;
        while (std::count(ms, ms + kSpoofs, 0.0) > 0 && Clock::now() < end) {
            for (int j = 0; j < kSpoofs; ++j)
                if (ms[j] == 0 && arrivedFor(server, "/spoof?run=" + std::to_string(j)))
                    ms[j] = millisecondsSince(pressed[j]);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        if (std::count(ms, ms + kSpoofs, 0.0) > 0) return 1;
        for (double one : ms) std::printf("spoof-burst %.1f\n", one);
        std::fflush(stdout);
        destroyWindows();
        quillo::test::endChildrenExcept({keep, busPid});
    }
    return 0;
}

// The longest time the main window's event loop went without running, from the press of a
// cold spoof (no helper running) to its request arriving: a 1 ms timer notes each gap.
int stallDuringColdSpoof(int runs, pid_t keep) {
    quillo::test::LoopbackHttpServer server;
    for (int run = 0; run < runs; ++run) {
        openWindows(server, 1);
        Form1->ComboBox1->setCurrentIndex(0);
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout,
                         [&] { longest = std::max(longest, sinceTick.restart()); });
        ticks.start(1);
        runEventsFor(std::chrono::milliseconds(200));
        longest = 0;
        sinceTick.restart();
        // The press itself runs inside the loop, as a click does.
        const size_t before = server.heads().size();
        QTimer::singleShot(0, [] { Form1->Button1Click(Form1->Button1); });
        const auto end = Clock::now() + kArrivalWait;
        while (server.heads().size() == before && Clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ticks.stop();
        if (server.heads().size() == before) return 1;
        std::printf("spoof-stall %lld\n", static_cast<long long>(longest));
        std::fflush(stdout);
        destroyWindows();
        quillo::test::endChildrenExcept({keep, busPid});
    }
    return 0;
}

// Notes the first paint of a widget, then closes the dialog it belongs to.
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(QDialog* dialog) : dialog_(dialog) { dialog->installEventFilter(this); }
    double ms = -1;
    Clock::time_point pressed;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && ms < 0) {
            ms = millisecondsSince(pressed);
            QTimer::singleShot(0, dialog_, &QDialog::reject);
        }
        return false;
    }

private:
    QDialog* dialog_;
};

// How long the Add dialog takes to open: from the press of "Add" to the dialog's first paint
// on the display.
double addDialogOpening() {
    FirstPaint painted(frmAddEdit);
    painted.pressed = Clock::now();
    Form1->Button2Click(Form1->Button2);
    frmAddEdit->removeEventFilter(&painted);
    return painted.ms;
}

// The Add dialog opened with no spoof under way, then right after the press of a cold spoof
// (the helper starting meanwhile), in turns.
int addDialogAfterSpoof(int runs, pid_t keep) {
    quillo::test::LoopbackHttpServer server;
    for (int run = 0; run < runs; ++run) {
        openWindows(server, 1);
        runEventsFor(std::chrono::milliseconds(200));
        std::printf("add-alone %.1f\n", addDialogOpening());
        Form1->ComboBox1->setCurrentIndex(0);
        const size_t before = server.heads().size();
        Form1->Button1Click(Form1->Button1);
        std::printf("add-after-spoof %.1f\n", addDialogOpening());
        std::fflush(stdout);
        const auto end = Clock::now() + kArrivalWait;
        while (server.heads().size() == before && Clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (server.heads().size() == before) return 1;
        destroyWindows();
        quillo::test::endChildrenExcept({keep, busPid});
    }
    return 0;
}

// Proportional set size of a process and all its descendants (the web and network processes
// of its spare), in MB.
double pssMegabytes(pid_t helper) {
    std::vector<pid_t> all = quillo::test::descendantsOf(helper);
    all.push_back(helper);
    double kib = 0;
    for (pid_t pid : all) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string key;
        double value;
        std::string unit;
        while (rollup >> key) {
            if (key == "Pss:" && rollup >> value >> unit) {
                kib += value;
                break;
            }
            rollup.ignore(1 << 20, '\n');
        }
    }
    return kib / 1024;
}

// A helper started ahead of need, left idle with its spare ready: its memory; then one spoof
// opens a window in it, the window is closed as a user closes it, and the time until the
// helper is gone is noted.
pid_t nameOwner() {
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(
        QString::fromStdString(quillo::helperBusName(*quillo::helperDisplay())));
    return pid.isValid() ? static_cast<pid_t>(pid.value()) : -1;
}

int idleHelper(int runs, pid_t keep, const std::string& display) {
    quillo::test::LoopbackHttpServer server;
    quillo::test::XSession x(display);
    for (int run = 0; run < runs; ++run) {
        quillo::SpoofLauncher launcher(quillo::browserHelperPath());
        launcher.prestart();
        pid_t helper = -1;
        if (!quillo::test::waitUntil(
                [&] {
                    QCoreApplication::processEvents();
                    return (helper = nameOwner()) > 0;
                },
                kArrivalWait))
            return 1;
        std::this_thread::sleep_for(std::chrono::seconds(5));  // settled, spares ready
        std::printf("helper-pss %.1f\n", pssMegabytes(helper));
        launcher.open(server.url("/idle"), "http://r.example/", [](qint64, const QString&) {});
        launcher.finishUnderWay();
        if (!quillo::test::waitUntil([&] { return x.windowsOf(helper).size() == 1; }, kArrivalWait))
            return 1;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto closed = Clock::now();
        x.askToClose(x.windowsOf(helper).front().id);
        if (!quillo::test::waitUntil([&] { return !quillo::test::isRunning(helper); },
                                     std::chrono::seconds(120)))
            return 1;
        std::printf("helper-gone %.1f\n", millisecondsSince(closed) / 1000);
        std::fflush(stdout);
        quillo::test::endChildrenExcept({keep, busPid});
    }
    return 0;
}

// `quillo open` handed to a helper that runs already: from the command's start to its
// request's arrival.
int openWarm(int runs, pid_t keep) {
    quillo::test::LoopbackHttpServer server;
    if (runToEnd(
            {quilloProgram(), "open", "--referer", "http://r.example/", server.url("/warm")}) != 0)
        return 1;
    for (int run = 0; run < runs; ++run) {
        std::this_thread::sleep_for(kPauseBetweenSpoofs);  // the helper readies its next view
        const size_t before = server.heads().size();
        const auto start = Clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            const std::string program = quilloProgram();
            const std::string url = server.url("/open?run=" + std::to_string(run));
            ::execl(program.c_str(), "quillo", "open", "--referer",
                    "http://referrer.example/list?page=1", url.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const bool arrived = server.waitForRequests(before + 1, kArrivalWait);
        const double ms = millisecondsSince(start);
        if (!arrived || quillo::test::waitForExit(child, kArrivalWait) != 0) return 1;
        std::printf("open-warm %.1f\n", ms);
        std::fflush(stdout);
    }
    quillo::test::endChildrenExcept({keep, busPid});
    return 0;
}

// Twenty small pages, each with an image of its own, and the spoof file that names them.
constexpr int kCheckedPages = 20;
void writeCheckFile(quillo::test::LoopbackHttpServer& server, const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < kCheckedPages; ++i) {
        const std::string path = "/page" + std::to_string(i);
        server.addPage(path, "<!DOCTYPE html><title>Page " + std::to_string(i) +
                                 "</title><h1>Page " + std::to_string(i) + "</h1><p>" +
                                 std::string(2000, 'x') + "</p>");
        out << "page " << i << ";" << server.url(path) << ";http://referrer.example/list?page=" << i
            << "\r\n";
    }
}

int checkTwenty(int runs, pid_t keep) {
    quillo::test::LoopbackHttpServer server;
    writeCheckFile(server, "check.txt");
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        // Exit 1 is a failed entry, which a loopback page does not give: only 0 counts.
        if (runToEnd({quilloProgram(), "check", "--file", "check.txt", "--jobs", "2", "--report",
                      "check-report"}) != 0)
            return 1;
        std::printf("check-20 %.1f\n", millisecondsSince(start));
        std::fflush(stdout);
        quillo::test::endChildrenExcept({keep, busPid});
        start = Clock::now();
        for (int i = 0; i < kCheckedPages; ++i) {
            const std::string shot = "--screenshot=chromium-" + std::to_string(i) + ".png";
            if (runToEnd({"chromium", "--headless", "--no-sandbox", "--disable-gpu",
                          "--no-first-run", "--user-data-dir=chromium-shots",
                          "--window-size=1024,768", shot,
                          server.url("/page" + std::to_string(i))}) != 0)
                return 1;
        }
        std::printf("chromium-screenshots-20 %.1f\n", millisecondsSince(start));
        std::fflush(stdout);
        quillo::test::endChildrenExcept({keep, busPid});
    }
    return 0;
}

// One way of running `quillo check` on the 20 entries: the figure's name, and the words added.
struct CheckVariant {
    const char* figure;
    std::vector<std::string> words;
};

// `quillo check` of the same 20 entries each way, in turns.
int checkVariantsTwenty(int runs, pid_t keep, const std::vector<CheckVariant>& variants) {
    quillo::test::LoopbackHttpServer server;
    writeCheckFile(server, "check.txt");
    for (int run = 0; run < runs; ++run) {
        for (const CheckVariant& variant : variants) {
            std::vector<std::string> words{quilloProgram(), "check", "--file",   "check.txt",
                                           "--jobs",        "2",     "--report", "check-report"};
            words.insert(words.end(), variant.words.begin(), variant.words.end());
            const auto start = Clock::now();
            if (runToEnd(words) != 0) return 1;
            std::printf("%s %.1f\n", variant.figure, millisecondsSince(start));
            std::fflush(stdout);
            quillo::test::endChildrenExcept({keep, busPid});
        }
    }
    return 0;
}

// Busy pages: each draws noise on most of its view, so that its screenshot is about 1 MB.
void writeBusyCheckFile(quillo::test::LoopbackHttpServer& server, int entries,
                        const std::string& file) {
    server.addPage("/busy",
                   "<!DOCTYPE html><title>Busy</title><canvas id=c width=900 height=620></canvas>"
                   "<script>const c = document.getElementById('c').getContext('2d');"
                   "const d = c.createImageData(900, 620);"
                   "for (let i = 0; i < d.data.length; ++i) d.data[i] = i % 4 == 3 ? 255 :"
                   " Math.random() * 256;"
                   "c.putImageData(d, 0, 0);</script>");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < entries; ++i)
        out << "busy " << i << ";" << server.url("/busy?" + std::to_string(i))
            << ";http://referrer.example/\r\n";
}

int checkMemory(int runs, pid_t keep, bool compare) {
    quillo::test::LoopbackHttpServer server;
    for (int entries : {50, 200})
        writeBusyCheckFile(server, entries, "busy-" + std::to_string(entries) + ".txt");
    for (int run = 0; run < runs; ++run) {
        const long empty = peakKibOfQuillo({"check", "--help"});
        if (empty < 0) return 1;
        std::printf("check-empty-kib %ld\n", empty);
        for (int entries : {50, 200}) {
            std::vector<std::string> words{
                "check",    "--file",     "busy-" + std::to_string(entries) + ".txt", "--jobs", "2",
                "--report", "busy-report"};
            if (compare) words.push_back("--compare");
            const long peak = peakKibOfQuillo(words);
            if (peak < 0) return 1;
            std::printf("check-%s%d-kib %ld\n", compare ? "compare-" : "", entries, peak);
            std::fflush(stdout);
            quillo::test::endChildrenExcept({keep, busPid});
        }
    }
    return 0;
}

// Starts Chromium in a session of its own with a fresh profile, opening `url`.
pid_t startChromium(const std::string& profile, const std::string& url) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const std::string dataDir = "--user-data-dir=" + profile;
        ::execlp("chromium", "chromium", "--no-sandbox", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-gpu", "--disable-quic", dataDir.c_str(), url.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

int chromiumSpoofs(int runs, pid_t keep) {
    quillo::test::LoopbackHttpServer server;
    for (int run = 0; run < runs; ++run) {
        const std::string url = server.url("/chromium?run=" + std::to_string(run));
        const size_t before = server.heads().size();
        const auto start = Clock::now();
        const pid_t child = startChromium("chromium-profile-" + std::to_string(run), url);
        const bool arrived = server.waitForRequests(before + 1, kArrivalWait);
        const double ms = millisecondsSince(start);
        ::kill(-child, SIGTERM);
        quillo::test::endChildrenExcept({keep, busPid});
        if (!arrived) return 1;
        std::printf("chromium-cold %.1f\n", ms);
        std::fflush(stdout);
    }
    return 0;
}

// The peer of the idle helper's memory: Chromium with one window on a blank page, settled.
int chromiumIdle(int runs, pid_t keep) {
    for (int run = 0; run < runs; ++run) {
        const pid_t child = startChromium("chromium-idle-" + std::to_string(run), "about:blank");
        std::this_thread::sleep_for(std::chrono::seconds(5));  // settled, as the helper is
        std::printf("chromium-pss %.1f\n", pssMegabytes(child));
        std::fflush(stdout);
        ::kill(-child, SIGTERM);
        quillo::test::endChildrenExcept({keep, busPid});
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
    if (!holdDisplayAsADesktopDoes(display.name())) return 1;
    // A session bus of its own: the warm figures meet only the helpers this run started.
    quillo::test::SessionBus bus;
    bus.exportToEnvironment();
    busPid = bus.pid();
    // Quillo's own windows need no screen here, except where a figure is their drawing; the
    // browser windows go to Xvfb.
    if (std::string(argv[1]) != "add-after-spoof") qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    quillo::ui::setMessageSink([](auto, const QString&, const QString& text) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    });

    const std::string mode = argv[1];
    const int runs = std::atoi(argv[2]);
    const pid_t keep = display.pid();
    const std::map<std::string, std::function<int()>> figures = {
        {"quillo-cold", [&] { return quilloSpoofs(false, runs, keep); }},
        {"quillo-warm", [&] { return quilloSpoofs(true, runs, keep); }},
        {"quillo-chosen", [&] { return chosenSpoofs(runs, keep); }},
        {"quillo-burst", [&] { return burstSpoofs(runs, keep); }},
        {"quillo-stall", [&] { return stallDuringColdSpoof(runs, keep); }},
        {"add-after-spoof", [&] { return addDialogAfterSpoof(runs, keep); }},
        {"helper-idle", [&] { return idleHelper(runs, keep, display.name()); }},
        {"chromium-idle", [&] { return chromiumIdle(runs, keep); }},
        {"chromium-cold", [&] { return chromiumSpoofs(runs, keep); }},
        {"open-warm", [&] { return openWarm(runs, keep); }},
        {"check-20", [&] { return checkTwenty(runs, keep); }},
        {"check-memory", [&] { return checkMemory(runs, keep, false); }},
        {"check-compare-20",
         [&] {
             return checkVariantsTwenty(runs, keep,
                                        {{"check-20", {}}, {"check-compare-20", {"--compare"}}});
         }},
        {"check-settle-20",
         [&] {
             return checkVariantsTwenty(
                 runs, keep, {{"check-20-settle-0", {"--settle", "0"}}, {"check-20", {}}});
         }},
        {"check-har-20",
         [&] {
             return checkVariantsTwenty(runs, keep,
                                        {{"check-20", {}}, {"check-har-20", {"--har"}}});
         }},
        {"check-compare-memory", [&] { return checkMemory(runs, keep, true); }},
    };
    const auto figure = figures.find(mode);
    const int result = figure == figures.end() ? 2 : figure->second();
    display.stop();
    std::system((std::string("rm -rf ") + folder).c_str());
    return result;
}

// The figures of `quillo check` at CI scale, run as CI runs it: no display (quillo makes its
// own), no session bus, a loopback list of small pages, each with an image, every fifth behind
// a 302.
//   check_bench against-playwright RUNS
//     Quillo and Playwright (bench/playwright_check.js driving Debian's Chromium) on the same
//     list, in turns: "quillo-40-2-settle-0", "playwright-40-2-load", "quillo-80-8-settle-0",
//     "playwright-80-8-load", "quillo-40-2" (the journey followed, default quiet time),
//     "playwright-40-2-networkidle", each in milliseconds. PLAYWRIGHT_CHECK names the script,
//     PLAYWRIGHT_CORE its playwright-core folder.
//   check_bench one-entry RUNS
//     One entry, --jobs 1 --settle 0: "one-total" (start to end), "one-entry" (its first load
//     to its verdict, picture included: the JUnit time), "one-rest" (the rest: the process, its
//     display, its helper and the report); then what each entry after the first costs
//     ("next-entry", from a run of eleven), the part of it that its page's requests take
//     ("next-entry-load", from its HAR) and the rest ("next-entry-other": the picture, the
//     view made ready again, the answer), in milliseconds.
//   check_bench long-list ENTRIES
//     ENTRIES/10 entries, then ENTRIES, at the machine's default jobs: "long-N-ms",
//     "long-N-us-per-entry", "long-N-kib" (quillo's own peak memory), and for the longer run the
//     descriptors quillo holds and the processes below it once a tenth of the entries are done
//     and once nine tenths are ("long-N-fds-early"/"-late", "long-N-processes-early"/"-late").
// Prints one line per figure: "<figure> <value>".
#include <dirent.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_programs.h"
#include "tests/support/child_processes.h"
#include "tests/support/http_routes.h"
#include "tests/support/loopback_http_server.h"

namespace {

using quillo::bench::Clock;
using quillo::bench::millisecondsSince;
using quillo::bench::quilloProgram;
using quillo::bench::runToEnd;
using quillo::test::LoopbackHttpServer;

// A 1x1 PNG.
const std::string kPng(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\r"
    "IDATx\x9c\x63\x60\xf8\xff\xff?\0\x05\xfe\x02\xfe\xa7\x35\x6e\x81\0\0\0\0IEND\xae\x42\x60\x82",
    70);

// Forty pages, each with an image of its own; /r<N> sends a 302 to /p<N>.
constexpr int kPages = 40;
void servePages(LoopbackHttpServer& server) {
    for (int i = 0; i < kPages; ++i) {
        const std::string n = std::to_string(i);
        server.addPage("/p" + n, "<!DOCTYPE html><title>Page " + n + "</title><h1>Page " + n +
                                     "</h1><p>" + std::string(2000, 'x') +
                                     "</p><img src=\"/img" + n + ".png\">");
        server.addRedirect("/r" + n, 302, "/p" + n);
        server.addHandler("/img" + n + ".png", [](const std::string&) {
            return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: no-store\r\n"
                   "Connection: close\r\nContent-Length: " +
                   std::to_string(kPng.size()) + "\r\n\r\n" + kPng;
        });
    }
}

// `entries` entries over the forty pages, every fifth behind its 302; each entry's query of its
// own, so that no two requests are the same.
void writeList(const LoopbackHttpServer& server, int entries, const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < entries; ++i) {
        const std::string page = std::to_string(i % kPages);
        const std::string path = (i % 5 == 4 ? "/r" : "/p") + page + "?entry=" + std::to_string(i);
        out << "entry " << i << ";" << server.url(path) << ";https://referrer.example/list?page="
            << i << "\r\n";
    }
}

double quilloCheck(const std::string& list, int jobs, const std::vector<std::string>& more) {
    std::vector<std::string> words{quilloProgram(), "check",    "--file",  list,
                                   "--jobs",        std::to_string(jobs), "--report", "report"};
    words.insert(words.end(), more.begin(), more.end());
    const auto start = Clock::now();
    return runToEnd(words) == 0 ? millisecondsSince(start) : -1;
}

double playwrightCheck(const std::string& list, int jobs, const char* waitUntil) {
    const char* script = std::getenv("PLAYWRIGHT_CHECK");
    if (!script) return -1;
    const auto start = Clock::now();
    return runToEnd({"node", script, list, std::to_string(jobs), waitUntil, "playwright-shots"}) ==
                   0
               ? millisecondsSince(start)
               : -1;
}

bool print(const char* figure, double value) {
    if (value < 0) {
        std::fprintf(stderr, "%s could not be measured\n", figure);
        return false;
    }
    std::printf("%s %.1f\n", figure, value);
    std::fflush(stdout);
    return true;
}

int againstPlaywright(int runs) {
    LoopbackHttpServer server;
    servePages(server);
    writeList(server, 40, "list-40.txt");
    writeList(server, 80, "list-80.txt");
    for (int run = 0; run < runs; ++run) {
        if (!print("quillo-40-2-settle-0", quilloCheck("list-40.txt", 2, {"--settle", "0"})) ||
            !print("playwright-40-2-load", playwrightCheck("list-40.txt", 2, "load")) ||
            !print("quillo-80-8-settle-0", quilloCheck("list-80.txt", 8, {"--settle", "0"})) ||
            !print("playwright-80-8-load", playwrightCheck("list-80.txt", 8, "load")) ||
            !print("quillo-40-2", quilloCheck("list-40.txt", 2, {})) ||
            !print("playwright-40-2-networkidle",
                   playwrightCheck("list-40.txt", 2, "networkidle")))
            return 1;
    }
    return 0;
}

// The time of the one test case of a JUnit file, in milliseconds; -1 when there is none.
double junitCaseMs(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return -1;
    QXmlStreamReader xml(&in);
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (xml.isStartElement() && xml.name() == QStringLiteral("testcase"))
            return xml.attributes().value("time").toDouble() * 1000;
        if (!xml.isStartElement()) xml.readNext();
    }
    return -1;
}

// From a HAR file: the span from its first request's start to its last answer's end, in
// milliseconds; -1 when it holds none.
double harSpanMs(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return -1;
    const QJsonArray entries =
        QJsonDocument::fromJson(in.readAll())["log"]["entries"].toArray();
    double first = -1, last = -1;
    for (const QJsonValue& entry : entries) {
        const double start = static_cast<double>(
            QDateTime::fromString(entry["startedDateTime"].toString(), Qt::ISODateWithMs)
                .toMSecsSinceEpoch());
        const double end = start + entry["time"].toDouble();
        if (first < 0 || start < first) first = start;
        if (end > last) last = end;
    }
    return first < 0 ? -1 : last - first;
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One entry alone, and where its time goes; then eleven, for what each entry after the first
// costs, and how much of that its page's load is (the span of its requests in its HAR).
constexpr int kFollowing = 10;
int oneEntry(int runs) {
    LoopbackHttpServer server;
    servePages(server);
    writeList(server, 1, "list-1.txt");
    writeList(server, 1 + kFollowing, "list-11.txt");
    for (int run = 0; run < runs; ++run) {
        const double total = quilloCheck("list-1.txt", 1, {"--settle", "0", "--junit", "one.xml"});
        const double entry = junitCaseMs("one.xml");
        const double eleven = quilloCheck("list-11.txt", 1, {"--settle", "0", "--har"});
        std::vector<double> loads;
        for (int i = 2; i <= 1 + kFollowing; ++i)
            loads.push_back(harSpanMs(QString("report/entry-%1.har").arg(i, 3, 10, QChar('0'))));
        const double each = eleven < 0 || total < 0 ? -1 : (eleven - total) / kFollowing;
        const double load = median(loads);
        if (!print("one-total", total) || !print("one-entry", entry) ||
            !print("one-rest", total - entry) || !print("next-entry", each) ||
            !print("next-entry-load", load) || !print("next-entry-other", each - load))
            return 1;
    }
    return 0;
}

int countIn(const std::string& folder) {
    int count = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* item = ::readdir(dir)) count += item->d_name[0] != '.';
        ::closedir(dir);
    }
    return count;
}

// What quillo holds at a moment: its descriptors and the processes below it.
struct Holdings {
    int fds = -1;
    int processes = -1;
};
Holdings holdingsOf(pid_t quillo) {
    return {countIn("/proc/" + std::to_string(quillo) + "/fd"),
            static_cast<int>(quillo::test::descendantsOf(quillo).size())};
}

int longList(int entries) {
    LoopbackHttpServer server;
    servePages(server);
    for (const int n : {entries / 10, entries}) {
        const std::string list = "long-" + std::to_string(n) + ".txt";
        writeList(server, n, list);
        // Each entry asks for its page and its image, and one in five for its 302 first.
        const size_t before = server.heads().size();
        const auto requestsFor = [&](int done) { return before + done * 2 + done / 5; };
        std::atomic<pid_t> quillo{-1};
        std::atomic<bool> ended{false};
        Holdings early, late;
        std::thread watch([&] {
            while (!ended) {
                const size_t seen = server.heads().size();
                if (quillo > 0 && early.fds < 0 && seen >= requestsFor(n / 10))
                    early = holdingsOf(quillo);
                if (quillo > 0 && late.fds < 0 && seen >= requestsFor(n * 9 / 10))
                    late = holdingsOf(quillo);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const auto start = Clock::now();
        const long kib = quillo::bench::peakKibOfQuillo(
            {"check", "--file", list, "--settle", "0", "--report", "long-report"},
            [&](pid_t pid) { quillo = pid; });
        const double ms = millisecondsSince(start);
        ended = true;
        watch.join();
        const std::string name = "long-" + std::to_string(n);
        if (!print((name + "-ms").c_str(), kib < 0 ? -1 : ms) ||
            !print((name + "-us-per-entry").c_str(), ms * 1000 / n) ||
            !print((name + "-kib").c_str(), static_cast<double>(kib)))
            return 1;
        if (n == entries &&
            (!print((name + "-fds-early").c_str(), early.fds) ||
             !print((name + "-fds-late").c_str(), late.fds) ||
             !print((name + "-processes-early").c_str(), early.processes) ||
             !print((name + "-processes-late").c_str(), late.processes)))
            return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: check_bench against-playwright|one-entry RUNS | long-list ENTRIES\n",
                   stderr);
        return 2;
    }
    QCoreApplication application(argc, argv);
    char folder[] = "/tmp/quillo-check-bench-XXXXXX";
    if (!::mkdtemp(folder) || ::chdir(folder) != 0) return 1;
    // As CI runs it: quillo check makes a display of its own, and needs no session bus.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"})
        ::unsetenv(name);
    quillo::test::adoptOrphans();
    const std::string mode = argv[1];
    const int count = std::atoi(argv[2]);
    const int result = mode == "against-playwright" ? againstPlaywright(count)
                       : mode == "one-entry"        ? oneEntry(count)
                       : mode == "long-list"        ? longList(count)
                                                    : 2;
    std::system((std::string("rm -rf ") + folder).c_str());
    return result;
}

// `quillo check` keeps a view whose page ended cleanly for the next entry: the next page finds
// nothing of the last one (cookies, storage), and a long list needs few web processes.

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/child_processes.h"
#include "tests/support/helper_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/quillo_run.h"

namespace quillo::test {
namespace {

// Leaves all it can on its origin: a cookie by header and by script, and both storages.
constexpr char kLeaving[] =
    "<!DOCTYPE html><title>Leaving</title><script>document.cookie = 'script=1; max-age=3600';"
    "localStorage.setItem('k', 'left'); sessionStorage.setItem('k', 'left');</script>";
// Tells in its title what it finds.
constexpr char kLooking[] =
    "<!DOCTYPE html><title>?</title><script>document.title = 'cookie:' + document.cookie + "
    "';local:' + localStorage.getItem('k') + ';session:' + sessionStorage.getItem('k');</script>";
constexpr char kNothingFound[] = "cookie:;local:null;session:null";

class ViewReuse : public CheckFolderTest {
protected:
    // A spoof file of `entries` plain pages of `site`, each at an address of its own.
    void writePlainPages(LoopbackHttpServer& site, int entries) {
        site.addPage("/page", "<!DOCTYPE html><title>Page</title><p>plain");
        std::string spoofs;
        for (int i = 0; i < entries; ++i)
            spoofs += "page " + std::to_string(i) + ";" + site.url("/page?" + std::to_string(i)) +
                      ";https://ref.example/\r\n";
        writeSpoofFile(spoofs);
    }
};

TEST_F(ViewReuse, TheNextPageFindsNothingOfTheLast) {
    LoopbackHttpServer site;
    site.addPage("/leave", kLeaving, "200 OK", "Set-Cookie: header=1; Max-Age=3600\r\n");
    site.addPage("/look", kLooking);
    std::string spoofs;
    for (int i = 0; i < 4; ++i)
        spoofs += "leave " + std::to_string(i) + ";" + site.url("/leave") +
                  ";https://ref.example/\r\nlook " + std::to_string(i) + ";" + site.url("/look") +
                  ";https://ref.example/\r\n";
    writeSpoofFile(spoofs);
    const QuilloRun run =
        runQuillo({"check", "--jobs", "1", "--settle", "0", "--report", "out"}, folder_.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto entries = reportEntries(folder_.filePath("out"));
    ASSERT_EQ(entries.size(), 8u);
    for (int i = 0; i < 4; ++i) {
        const QJsonObject look = entries.at("look " + std::to_string(i));
        EXPECT_EQ(look["title"].toString().toStdString(), kNothingFound) << i;
    }
    for (const std::string& head : site.heads())
        EXPECT_EQ(head.find("\r\nCookie:"), std::string::npos) << head;
}

// Each view is kept for the next entry, so the web processes are about as many as the jobs (and
// the one started beside the last), however long the list.
TEST_F(ViewReuse, ALongListNeedsAboutAsManyWebProcessesAsJobs) {
    constexpr int kJobs = 4;
    constexpr int kEntries = 32;
    LoopbackHttpServer site;
    writePlainPages(site, kEntries);
    std::set<pid_t> webProcesses;
    const QuilloRun run = runQuillo(
        {"check", "--jobs", std::to_string(kJobs).c_str(), "--settle", "0", "--report", "out"},
        folder_.path(), QProcessEnvironment::systemEnvironment(), kQuilloPath, [&] {
            for (pid_t pid : descendantsOf(::getpid()))
                if (processName(pid) == "WebKitWebProces") webProcesses.insert(pid);
        });
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(reportEntries(folder_.filePath("out")).size(), static_cast<size_t>(kEntries));
    EXPECT_GE(webProcesses.size(), 1u);  // the sampling sees them at all
    EXPECT_LE(webProcesses.size(), static_cast<size_t>(kJobs + 2));
}

// An entry that waits out its quiet time holds no job, but holds its view: the entries under
// way are as many as the machine's memory and cores hold, not the whole list. On one core that
// is 8 views, whatever the quiet time lets start meanwhile.
TEST_F(ViewReuse, EntriesWaitingOutTheirQuietTimeAreNoMoreThanTheMachineHolds) {
    constexpr int kEntries = 16;
    constexpr size_t kViewsOnOneCore = 8;
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int core = 0;
    while (!CPU_ISSET(core, &allowed)) ++core;
    LoopbackHttpServer site;
    writePlainPages(site, kEntries);
    std::set<pid_t> seen;
    size_t mostAtOnce = 0;
    const QuilloRun run = runQuillo({"-c", QString::number(core), kQuilloPath, "check", "--jobs",
                                     "1", "--settle", "3", "--report", "out"},
                                    folder_.path(), QProcessEnvironment::systemEnvironment(),
                                    "/usr/bin/taskset", [&] {
                                        size_t now = 0;
                                        for (pid_t pid : descendantsOf(::getpid()))
                                            if (processName(pid) == "WebKitWebProces") {
                                                seen.insert(pid);
                                                ++now;
                                            }
                                        mostAtOnce = std::max(mostAtOnce, now);
                                    });
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(reportEntries(folder_.filePath("out")).size(), static_cast<size_t>(kEntries));
    EXPECT_GE(seen.size(), 1u);  // the sampling sees them at all
    // The views under way, and the one started beside the last.
    EXPECT_LE(mostAtOnce, kViewsOnOneCore + 2);
}

}  // namespace
}  // namespace quillo::test

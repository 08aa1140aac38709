// `quillo check` when its browser helper is killed mid-check: the entry under way is not checked
// and says so, a new helper checks the entries that remain, and the run ends with its report.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/child_processes.h"
#include "tests/support/held_answers.h"
#include "tests/support/helper_fixture.h"
#include "tests/support/http_routes.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/quillo_run.h"

namespace quillo::test {
namespace {

// Every run of a kill must end well: the issue was a run in several that never ended.
constexpr int kRuns = 10;

// The helper of this test's quillo; -1 when there is none.
pid_t helperBelow() {
    for (pid_t pid : descendantsOf(::getpid()))
        if (processName(pid).rfind("quillo-browser", 0) == 0 && isRunning(pid)) return pid;
    return -1;
}

class HelperDeath : public HelperTest {};

TEST_F(HelperDeath, AKilledHelperCostsTheEntryUnderWayAndANewOneChecksTheRest) {
    // The first page is held until its helper has been killed.
    HeldAnswers held(kHelperWait);  // outlives the server, whose thread calls it
    LoopbackHttpServer site;
    site.addHandler("/held",
                    held.handler(httpAnswer("200 OK", "<!DOCTYPE html><title>Held</title>")));
    std::string spoofs = "held;" + site.url("/held") + ";https://ref.example/\r\n";
    for (const char* plain : {"/one", "/two", "/three"})
        spoofs +=
            std::string("plain ") + plain + ";" + site.url(plain) + ";https://ref.example/\r\n";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::ofstream(folder.filePath("spoofs.txt").toStdString(), std::ios::binary) << spoofs;

    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        bool killed = false;
        const QString report = "report-" + QString::number(run);
        const QuilloRun check =
            runQuillo({"check", "--jobs", "1", "--timeout", "30", "--report", report},
                      folder.path(), QProcessEnvironment::systemEnvironment(), kQuilloPath, [&] {
                          // This run's held page has come.
                          if (killed || held.arrivals() <= run) return;
                          const pid_t helper = helperBelow();
                          if (helper <= 0) return;
                          ::kill(helper, SIGKILL);
                          killed = true;
                          held.letOneGo();
                      });
        EXPECT_TRUE(killed);
        EXPECT_EQ(check.exitStatus, 1) << check.err;
        EXPECT_EQ(check.out.rfind("3 of 4 entries passed, 1 failed; report: ", 0), 0u) << check.out;
        std::map<std::string, QJsonObject> entries = reportEntries(folder.filePath(report));
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries["held"]["failure"].toString(), "not checked: the browser helper ended");
        for (const char* plain : {"plain /one", "plain /two", "plain /three"})
            EXPECT_TRUE(entries[plain]["passed"].toBool())
                << plain << ": " << entries[plain]["failure"].toString().toStdString();
        EXPECT_EQ(runningHelpers(), 0);
    }
}

}  // namespace
}  // namespace quillo::test

// `quillo check` of pages that fight it: downloads, script dialogs, printing, a script that never
// returns, a popup, a page that spins or floods once loaded. Every entry ends by the check's own
// limit, a hostile page costs its own entry only, nothing reaches the home folder or the screen,
// and nothing of the check is left running once it has returned.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "tests/support/child_processes.h"
#include "tests/support/helper_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/quillo_run.h"
#include "tests/support/test_home.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_windows.h"

namespace quillo::test {
namespace {

constexpr char kTimeoutSeconds[] = "3";
constexpr char kAttachment[] = "Content-Disposition: attachment; filename=\"important.txt\"\r\n";
constexpr char kFreshAttachment[] = "Content-Disposition: attachment; filename=\"fresh.txt\"\r\n";

// The processes below this test's that belong to a browser: helpers, WebKit's, the sandbox's.
std::set<std::string> browserProcesses() {
    std::set<std::string> found;
    for (pid_t pid : descendantsOf(::getpid())) {
        const std::string name = processName(pid);
        if (isRunning(pid) && (name.rfind("quillo-browser", 0) == 0 ||
                               name.rfind("WebKit", 0) == 0 || name == "bwrap"))
            found.insert(name + " " + std::to_string(pid));
    }
    return found;
}

class HostilePages : public HelperOnScreenTest {
protected:
    void SetUp() override {
        HelperOnScreenTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
        home_ = folder_.filePath("home");
        makeTestHome(home_.toStdString());
    }

    // Runs `quillo check` in the test's folder with the test's home folder, and keeps every
    // window that showed on the display while it ran.
    QuilloRun check(std::map<unsigned long, TopWindow>& shown) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home_);
        environment.insert("XDG_CONFIG_HOME", home_ + "/.config");
        for (const char* variable : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            environment.insert(variable, folder_.filePath("caches"));
        return runQuillo({"check", "--timeout", kTimeoutSeconds, "--report", "report"},
                         folder_.path(), environment, kQuilloPath, [&] {
                             for (const TopWindow& window : x_->shownWindows())
                                 shown[window.id] = window;
                         });
    }

    QTemporaryDir folder_;
    QString home_;
};

TEST_F(HostilePages, EveryEntryEndsAndNothingReachesTheDiskOrTheScreen) {
    LoopbackHttpServer site;
    site.addPage("/existing", "bytes of the page's choosing\n", "200 OK", kAttachment);
    site.addPage("/fresh", "bytes of the page's choosing\n", "200 OK", kFreshAttachment);
    site.addPage("/alert",
                 "<!DOCTYPE html><title>Dialogs</title>"
                 "<script>alert(1); confirm(2); prompt(3)</script><p>after the dialogs");
    site.addPage("/print", "<!DOCTYPE html><title>Print</title><script>print()</script><p>printed");
    site.addPage("/loop", "<!DOCTYPE html><title>Loop</title><script>for (;;) {}</script>");
    site.addPage("/popup",
                 "<!DOCTYPE html><title>Popup</title>"
                 "<script>window.open('/alert', '_blank', 'width=400')</script><p>opener");
    std::string spoofs;
    for (const char* route : {"existing", "fresh", "alert", "print", "loop", "popup"})
        spoofs += std::string(route) + ";" + site.url(std::string("/") + route) +
                  ";https://ref.example/\r\n";
    std::ofstream(folder_.filePath("spoofs.txt").toStdString(), std::ios::binary) << spoofs;
    const std::map<std::string, std::string> homeBefore = filesBelow(home_.toStdString());

    std::map<unsigned long, TopWindow> shown;
    const QuilloRun run = check(shown);
    EXPECT_EQ(run.exitStatus, 1) << run.err;  // the downloads and the loop fail
    EXPECT_EQ(run.out, "3 of 6 entries passed, 3 failed; report: report/index.html\n");

    EXPECT_EQ(filesBelow(home_.toStdString()), homeBefore);
    for (const auto& [id, window] : shown)
        ADD_FAILURE() << "a window showed: \"" << window.title << "\" of process " << window.pid;
    // The command waits for its helper; what the helper started goes with it.
    EXPECT_EQ(runningHelpers(), 0);
    EXPECT_TRUE(waitUntil([] { return browserProcesses().empty(); }, kHelperWait))
        << *browserProcesses().begin();

    std::map<std::string, QJsonObject> entries = reportEntries(folder_.filePath("report"));
    ASSERT_EQ(entries.size(), 6u);
    for (const char* download : {"existing", "fresh"}) {
        EXPECT_EQ(entries[download]["error"].toString(),
                  "The address is a download, which is not saved.")
            << download;
    }
    for (const char* passing : {"alert", "print", "popup"}) {
        EXPECT_TRUE(entries[passing]["passed"].toBool())
            << passing << ": " << entries[passing]["failure"].toString().toStdString();
    }
    EXPECT_EQ(entries["alert"]["title"].toString(), "Dialogs");
    // Ended by the helper's own limit, not by Quillo giving up on the helper.
    EXPECT_EQ(entries["loop"]["error"].toString(), "The page did not answer in time.");
    EXPECT_TRUE(entries["loop"]["timed_out"].toBool());
    // Every entry has its picture: the page's, or one that says why there is none.
    for (const auto& [description, entry] : entries) {
        const QString shot = entry["screenshot"].toString();
        EXPECT_FALSE(shot.isEmpty()) << description;
        EXPECT_TRUE(QFile::exists(folder_.filePath("report/" + shot))) << description;
    }
}

// A hostile page first, then plain pages: the plain ones pass whatever the first one did, the
// first one ends with its reason (or with what it handed back cut), and the report stays small.
TEST_F(HostilePages, AHostilePageCostsItsOwnEntryOnly) {
    LoopbackHttpServer site;
    for (const char* plain : {"/one", "/two", "/three"})
        site.addPage(plain, std::string("<!DOCTYPE html><title>Plain</title><p>") + plain);
    struct Row {
        const char* name;
        const char* page;
        bool passes;  // when it ends in time, with what it handed back cut
    };
    const Row rows[] = {
        {"spins after its load",
         "<!DOCTYPE html><title>Spin</title><p>x<script>onload = () => setTimeout(() => "
         "{ for (;;) {} }, 0)</script>",
         false},
        {"sets 5,000 cookies of 1,000-byte names",
         "<!DOCTYPE html><title>Cookies</title><script>for (let i = 0; i < 5000; ++i) "
         "document.cookie = 'c' + i + 'x'.repeat(1000) + '=1'</script>",
         false},
        {"has a title of 50 million characters",
         "<!DOCTYPE html><title>Long</title><p>t<script>document.title = 'a'.repeat(5e7)"
         "</script>",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = std::string("/hostile-") + std::to_string(&row - rows);
        site.addPage(path, row.page);
        std::string spoofs = "hostile;" + site.url(path) + ";https://ref.example/\r\n";
        for (const char* plain : {"/one", "/two", "/three"})
            spoofs +=
                std::string("plain ") + plain + ";" + site.url(plain) + ";https://ref.example/\r\n";
        std::ofstream(folder_.filePath("spoofs.txt").toStdString(), std::ios::binary) << spoofs;

        const QuilloRun run =
            runQuillo({"check", "--jobs", "1", "--timeout", kTimeoutSeconds, "--report", "report"},
                      folder_.path());
        std::map<std::string, QJsonObject> entries = reportEntries(folder_.filePath("report"));
        ASSERT_EQ(entries.size(), 4u) << run.err;
        for (const char* plain : {"plain /one", "plain /two", "plain /three"})
            EXPECT_TRUE(entries[plain]["passed"].toBool())
                << plain << ": " << entries[plain]["failure"].toString().toStdString();
        const QJsonObject hostile = entries["hostile"];
        EXPECT_EQ(hostile["passed"].toBool(), row.passes)
            << hostile["failure"].toString().toStdString();
        if (row.passes)
            EXPECT_TRUE(hostile["title"].toString().endsWith("(cut at 4 KiB)"))
                << hostile["title"].toString().left(80).toStdString();
        else
            EXPECT_FALSE(hostile["failure"].toString().isEmpty());
        EXPECT_LT(QFile(folder_.filePath("report/report.json")).size(), 2 * 1024 * 1024);
        EXPECT_EQ(run.exitStatus, row.passes ? 0 : 1) << run.err;
        EXPECT_TRUE(waitUntil([] { return browserProcesses().empty(); }, kHelperWait))
            << *browserProcesses().begin();
    }
}

}  // namespace
}  // namespace quillo::test

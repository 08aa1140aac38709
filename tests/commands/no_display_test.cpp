// `quillo check` on a machine with no display and no session bus, as a CI container is: it
// loads the pages on a display of its own that draws nowhere, and that display and its helper
// end with the check, however the check ends. `quillo` and `quillo open` there say in one line
// that there is no display.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <ctime>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/child_processes.h"
#include "tests/support/held_answers.h"
#include "tests/support/helper_fixture.h"
#include "tests/support/http_routes.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/quillo_run.h"
#include "tests/support/wait_until.h"

namespace quillo::test {
namespace {

constexpr char kRedPage[] =
    "<!DOCTYPE html><title>Red</title><style>html,body{margin:0;height:100%;background:#c02020}"
    "</style>";

// The fixture's own display is one Xvfb below this process; the check's would be another.
class NoDisplay : public CheckFolderTest {
protected:
    void SetUp() override {
        CheckFolderTest::SetUp();
        displays_ = runningBelow("Xvfb");
    }
    bool nothingLeftRunning() {
        return waitUntil(
            [&] {
                return runningBelow("Xvfb") == displays_ && runningBelow("quillo-browser") == 0;
            },
            kHelperWait);
    }
    int displays_ = 0;
};

TEST_F(NoDisplay, ACheckLoadsOnADisplayOfItsOwnAndEndsIt) {
    LoopbackHttpServer site;
    site.addPage("/red", kRedPage);
    site.addRedirect("/hop", 302, site.url("/red"));
    writeSpoofFile("red;" + site.url("/red") + ";https://ref.example/a?b\r\n" + "hop;" +
                   site.url("/hop") + ";https://ref.example/c\r\n");
    const QuilloRun run = runQuillo({"check", "--report", "out"}, folder_.path(), bareMachine());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("on one of its own that draws nowhere"), std::string::npos) << run.err;
    const auto entries = reportEntries(folder_.filePath("out"));
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& [description, entry] : entries) {
        SCOPED_TRACE(description);
        EXPECT_TRUE(entry["passed"].toBool());
        const QImage picture(folder_.filePath("out/" + entry["screenshot"].toString()));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2).name(),
                  QString("#c02020"));
    }
    for (const std::string& head : site.heads())
        EXPECT_NE(head.find("\r\nReferer: https://ref.example/"), std::string::npos) << head;
    EXPECT_TRUE(nothingLeftRunning());
}

// A stop or a kill while a page is under way: what was started ends with the check. A stop
// reports the entries it did not check as not checked.
TEST_F(NoDisplay, ACheckStoppedOrKilledMidWayLeavesNothingRunning) {
    for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal);
        HeldAnswers held(kHelperWait);  // outlives the server, whose thread calls it
        LoopbackHttpServer site;
        site.addHandler("/held", held.handler(httpAnswer("200 OK", kRedPage)));
        site.addPage("/after", kRedPage);
        writeSpoofFile("held;" + site.url("/held") + ";https://ref.example/\r\n" + "after;" +
                       site.url("/after") + ";https://ref.example/\r\n");
        QProcess quillo;
        quillo.setProcessEnvironment(bareMachine());
        quillo.setWorkingDirectory(folder_.path());
        quillo.start(QString::fromStdString(kQuilloPath),
                     {"check", "--jobs", "1", "--report", "out"});
        ASSERT_TRUE(waitUntil([&] { return held.arrivals() == 1; }, kHelperWait));
        ASSERT_EQ(::kill(static_cast<pid_t>(quillo.processId()), signal), 0);
        ASSERT_TRUE(waitUntil([&] { return quillo.waitForFinished(50); }, kHelperWait));
        held.letOneGo();
        EXPECT_TRUE(nothingLeftRunning());
        if (signal == SIGKILL) continue;
        EXPECT_EQ(quillo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(quillo.exitCode(), 128 + signal);
        const auto entries = reportEntries(folder_.filePath("out"));
        ASSERT_EQ(entries.size(), 2u);
        for (const auto& [description, entry] : entries) {
            EXPECT_FALSE(entry["passed"].toBool()) << description;
            EXPECT_TRUE(
                entry["failure"].toString().startsWith("not checked: the check was stopped by SIG"))
                << entry["failure"].toString().toStdString();
        }
    }
}

// The display folders in `folder` (a check's TMPDIR), by name.
std::set<std::string> displayFolders(const std::string& folder) {
    std::set<std::string> names;
    for (const QString& name :
         QDir(QString::fromStdString(folder))
             .entryList({"quillo-display-*"}, QDir::AllEntries | QDir::System))
        names.insert(name.toStdString());
    return names;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A check that was killed leaves its display's folder (the kernel ends its Xvfb, but nobody is
// left to remove the folder); the next check that makes a display removes it. It never touches
// the folder of a check still running, one being made, one that holds other files, or a link.
TEST_F(NoDisplay, TheFolderOfAKilledCheckIsRemovedByTheNext) {
    const std::string tmp = folder_.filePath("tmp").toStdString();
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    QProcessEnvironment machine = bareMachine();
    machine.insert("TMPDIR", QString::fromStdString(tmp));
    // What another program, or an older quillo, left there.
    const std::string target = folder_.filePath("target").toStdString();
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    writeFile(target + "/lock", "");
    writeFile(target + "/Xauthority", "x");
    ASSERT_EQ(::symlink(target.c_str(), (tmp + "/quillo-display-link00").c_str()), 0);
    for (const char* name :
         {"quillo-display-young0", "quillo-display-older0", "quillo-display-other0"}) {
        ASSERT_EQ(::mkdir((tmp + "/" + name).c_str(), 0700), 0);
        writeFile(tmp + "/" + name + "/Xauthority", "x");
    }
    writeFile(tmp + "/quillo-display-other0/lock", "");
    writeFile(tmp + "/quillo-display-other0/notes", "kept");
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    for (const char* name : {"quillo-display-older0", "quillo-display-other0"})
        ASSERT_EQ(::utimensat(AT_FDCWD, (tmp + "/" + name).c_str(), anHourAgo, 0), 0);
    const std::set<std::string> planted = displayFolders(tmp);

    HeldAnswers held(kHelperWait);  // outlives the server, whose thread calls it
    LoopbackHttpServer site;
    site.addHandler("/held", held.handler(httpAnswer("200 OK", kRedPage)));
    // Another server: this one answers one request at a time, and the held one waits.
    LoopbackHttpServer other;
    other.addPage("/plain", kRedPage);
    writeSpoofFile("held;" + site.url("/held") + ";https://ref.example/\r\n" + "plain;" +
                   other.url("/plain") + ";https://ref.example/\r\n");
    const auto startHeld = [&](QProcess& quillo, int arrival) {
        quillo.setProcessEnvironment(machine);
        quillo.setWorkingDirectory(folder_.path());
        quillo.start(QString::fromStdString(kQuilloPath),
                     {"check", "--entry", "held", "--report", "held"});
        return waitUntil([&] { return held.arrivals() >= arrival; }, kHelperWait);
    };
    const auto checkPlain = [&] {
        return runQuillo({"check", "--entry", "plain", "--report", "plain"}, folder_.path(),
                         machine);
    };

    // A killed check's folder stays, until the next check.
    QProcess killed;
    ASSERT_TRUE(startHeld(killed, 1));
    std::set<std::string> left = displayFolders(tmp);
    for (const std::string& name : planted) left.erase(name);
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(::kill(static_cast<pid_t>(killed.processId()), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return killed.waitForFinished(50); }, kHelperWait));
    held.letOneGo();
    EXPECT_TRUE(nothingLeftRunning());
    EXPECT_EQ(displayFolders(tmp).count(*left.begin()), 1u);

    // A check that runs meanwhile keeps its folder, and its display, while the next one clears
    // what the killed one and the older quillo left.
    QProcess running;
    ASSERT_TRUE(startHeld(running, 2));
    std::set<std::string> runningFolders = displayFolders(tmp);
    for (const std::string& name : planted) runningFolders.erase(name);
    runningFolders.erase(*left.begin());
    ASSERT_EQ(runningFolders.size(), 1u);
    const QuilloRun next = checkPlain();
    EXPECT_EQ(next.exitStatus, 0) << next.err;
    std::set<std::string> expected = {"quillo-display-link00", "quillo-display-young0",
                                      "quillo-display-other0", *runningFolders.begin()};
    EXPECT_EQ(displayFolders(tmp), expected);
    held.letOneGo();
    ASSERT_TRUE(waitUntil([&] { return running.waitForFinished(50); }, kHelperWait));
    EXPECT_EQ(running.exitCode(), 0) << running.readAllStandardError().toStdString();
    expected.erase(*runningFolders.begin());
    EXPECT_EQ(displayFolders(tmp), expected);
    // What is not a display's folder of this user's is as it was.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(target + "/lock")));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(target + "/Xauthority")));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(tmp + "/quillo-display-other0/notes")));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(tmp + "/quillo-display-young0/Xauthority")));
    EXPECT_TRUE(nothingLeftRunning());
}

TEST_F(NoDisplay, TheWindowAndOpenSayItInOneLine) {
    const struct {
        QStringList arguments;
        std::string line;
    } cases[] = {
        {{}, "quillo: there is no display to show the window on"},
        {{"open", "http://127.0.0.1:9/"}, "quillo open: there is no display to open the window on"},
    };
    for (const auto& [arguments, line] : cases) {
        const QuilloRun run = runQuillo(arguments, folder_.path(), bareMachine());
        EXPECT_EQ(run.exitStatus, 1) << run.err;  // not an abort
        EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // one line
    }
    EXPECT_EQ(runningBelow("quillo-browser"), 0);
}

}  // namespace
}  // namespace quillo::test

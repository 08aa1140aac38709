// `quillo check` on a machine with no display and no session bus, as a CI container is: it
// loads the pages on a display of its own that draws nowhere, and that display and its helper
// end with the check, however the check ends. `quillo` and `quillo open` there say in one line
// that there is no display.

#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

#include "tests/support/child_processes.h"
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
class NoDisplay : public HelperTest {
protected:
    void SetUp() override {
        HelperTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
        displays_ = runningBelow("Xvfb");
    }
    void writeSpoofFile(const std::string& text) {
        std::ofstream(folder_.filePath("spoofs.txt").toStdString(), std::ios::binary) << text;
    }
    bool nothingLeftRunning() {
        return waitUntil([&] {
            return runningBelow("Xvfb") == displays_ && runningBelow("quillo-browser") == 0;
        }, kHelperWait);
    }
    QTemporaryDir folder_;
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
        LoopbackHttpServer site;
        std::mutex mutex;
        std::condition_variable released;
        bool arrived = false, release = false;
        site.addHandler("/held", [&](const std::string&) {
            std::unique_lock<std::mutex> lock(mutex);
            arrived = true;
            released.wait_for(lock, kHelperWait, [&] { return release; });
            return httpAnswer("200 OK", kRedPage);
        });
        site.addPage("/after", kRedPage);
        writeSpoofFile("held;" + site.url("/held") + ";https://ref.example/\r\n" + "after;" +
                       site.url("/after") + ";https://ref.example/\r\n");
        QProcess quillo;
        quillo.setProcessEnvironment(bareMachine());
        quillo.setWorkingDirectory(folder_.path());
        quillo.start(QString::fromStdString(kQuilloPath),
                     {"check", "--jobs", "1", "--report", "out"});
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return arrived;
        }, kHelperWait));
        ASSERT_EQ(::kill(static_cast<pid_t>(quillo.processId()), signal), 0);
        ASSERT_TRUE(waitUntil([&] { return quillo.waitForFinished(50); }, kHelperWait));
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        released.notify_all();
        EXPECT_TRUE(nothingLeftRunning());
        if (signal == SIGKILL) continue;
        EXPECT_EQ(quillo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(quillo.exitCode(), 128 + signal);
        const auto entries = reportEntries(folder_.filePath("out"));
        ASSERT_EQ(entries.size(), 2u);
        for (const auto& [description, entry] : entries) {
            EXPECT_FALSE(entry["passed"].toBool()) << description;
            EXPECT_TRUE(entry["failure"].toString().startsWith(
                "not checked: the check was stopped by SIG"))
                << entry["failure"].toString().toStdString();
        }
    }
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

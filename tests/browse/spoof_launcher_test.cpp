// SpoofLauncher with the real helper, and with helpers that cannot run.

#include "browse/spoof_launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/quillo_error.h"
#include "tests/support/child_processes.h"
#include "tests/support/helper_fixture.h"
#include "tests/support/session_bus.h"
#include "tests/support/wait_until.h"

namespace quillo::test {
namespace {

using SpoofLauncherTest = HelperTest;

std::vector<pid_t> childrenBesides(pid_t display) {
    std::vector<pid_t> children = childrenOfThisProcess();
    for (pid_t kept : {display, sharedSessionBus().pid()})
        children.erase(std::remove(children.begin(), children.end(), kept), children.end());
    return children;
}

std::string linkOf(const std::string& path) {
    std::error_code error;
    return std::filesystem::read_symlink(path, error).string();
}

TEST_F(SpoofLauncherTest, MissingOrNonExecutableHelperRaisesAndStartsNothing) {
    char folder[] = "/tmp/quillo-launcher-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string missing = std::string(folder) + "/quillo-browser";
    const std::string notExecutable = std::string(folder) + "/not-executable";
    std::ofstream(notExecutable) << "#!/bin/sh\nexit 0\n";
    ASSERT_EQ(::chmod(notExecutable.c_str(), 0644), 0);
    // Executable, but neither a program nor a script with "#!": only a shell would run it.
    const std::string noFormat = std::string(folder) + "/no-format";
    const std::string ran = std::string(folder) + "/ran";
    std::ofstream(noFormat) << "touch '" << ran << "'\n";
    ASSERT_EQ(::chmod(noFormat.c_str(), 0755), 0);

    for (const std::string& path :
         {missing, notExecutable, noFormat, std::string("quillo-browser")}) {
        try {
            spoofWith(path, "http://127.0.0.1:9/", "r");
            ADD_FAILURE() << path << " did not raise";
        } catch (const QuilloError& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
        EXPECT_TRUE(childrenBesides(display_->pid()).empty()) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(ran)) << "a shell ran the helper file";
    std::remove(notExecutable.c_str());
    std::remove(noFormat.c_str());
    ::rmdir(folder);
}

TEST_F(SpoofLauncherTest, RaisesTheHelpersAnswerWhenThereIsNoDisplay) {
    ::setenv("DISPLAY", ":64999", 1);
    try {
        spoof("http://127.0.0.1:9/", "r");
        ADD_FAILURE() << "no error raised";
    } catch (const QuilloError& error) {
        EXPECT_STREQ(error.what(),
                     "The browser window could not be opened: Cannot open the display");
    }
}

// A helper that never owns its name is given up after the launcher's wait, with a message that
// says so; it is killed and collected, not left running or as a zombie.
TEST_F(SpoofLauncherTest, AHelperThatNeverGetsReadyIsKilledAfterTheWait) {
    char folder[] = "/tmp/quillo-launcher-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string silent = std::string(folder) + "/silent-helper";
    std::ofstream(silent) << "#!/bin/sh\nexec sleep 600\n";
    ASSERT_EQ(::chmod(silent.c_str(), 0755), 0);

    SpoofLauncher launcher(silent, std::chrono::seconds(2));
    QString error = "not told";
    launcher.open("http://127.0.0.1:9/", "r", [&](qint64, const QString& why) { error = why; });
    launcher.finishUnderWay();
    EXPECT_EQ(error.toStdString(),
              "The browser window could not be opened: the browser helper did not answer within "
              "2 seconds");
    EXPECT_TRUE(waitUntil([&] { return childrenBesides(display_->pid()).empty(); }, kHelperWait,
                          runQtEvents))
        << "the helper was left running, or not collected";
    std::remove(silent.c_str());
    ::rmdir(folder);
}

TEST_F(SpoofLauncherTest, TargetsThatCannotCarryHeadersStillOpenAWindow) {
    for (const char* target : {"", "about:blank", "data:text/html,<title>t</title>"}) {
        const pid_t pid = spoof(target, "https://r.example/");
        EXPECT_GT(pid, 0) << target;
        EXPECT_EQ(::kill(pid, 0), 0) << target << ": the helper is not running";
    }
}

// A Quillo started with its standard input closed (descriptors 0 and 3 free, so that whatever
// it opens next takes them) still starts and reaches its helper.
TEST_F(SpoofLauncherTest, StartsTheHelperWhenQuillosStandardInputIsClosed) {
    ASSERT_NE(::fcntl(1, F_GETFD), -1);
    ASSERT_NE(::fcntl(2, F_GETFD), -1);
    // Quillo makes sure of descriptors 0 to 2 before anything else (see Project1), so its bus
    // connection is made first here too. Then descriptors 0 and 3 are put aside.
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    const int asideFrom[] = {0, 3};
    int aside[2];
    for (int i : {0, 1}) {
        aside[i] = ::fcntl(asideFrom[i], F_DUPFD_CLOEXEC, 100);  // -1 when it was not open
        ::close(asideFrom[i]);
    }
    pid_t pid = -1;
    std::string error;
    try {
        pid = spoof("about:blank", "https://r.example/");
    } catch (const QuilloError& e) {
        error = e.what();
    }
    for (int i : {0, 1}) {
        if (aside[i] < 0) continue;
        ::dup2(aside[i], asideFrom[i]);
        ::close(aside[i]);
    }
    EXPECT_EQ(error, "");
    EXPECT_GT(pid, 0);
}

// Descriptors of Quillo's (here: of the test) that lack close-on-exec do not go to the helper,
// which may run long after Quillo has ended.
TEST_F(SpoofLauncherTest, TheHelperKeepsNoOtherDescriptorOpen) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::string ours = linkOf("/proc/self/fd/" + std::to_string(pipeFds[1]));
    const pid_t pid = spoof("about:blank", "https://r.example/");

    std::vector<std::string> helperFds;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        helperFds.push_back(linkOf(entry.path()));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    EXPECT_FALSE(helperFds.empty());
    EXPECT_EQ(std::count(helperFds.begin(), helperFds.end(), ours), 0) << ours;
}

}  // namespace
}  // namespace quillo::test

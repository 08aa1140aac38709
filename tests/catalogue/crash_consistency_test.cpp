#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "catalogue/save_steps.h"
#include "catalogue/spoof_file.h"
#include "tests/support/child_processes.h"
#include "tests/support/files.h"

namespace quillo::test {
namespace {

using std::chrono::steady_clock;

std::string catalogueText(int entries, char tag) {
    std::string text;
    for (int i = 0; i < entries; ++i) {
        text += "Entry ";
        text += tag;
        text += std::to_string(i) + ";https://www.example.com/articles/" + std::to_string(i) +
                "/index.html?ref=" + tag + ";https://news.example.org/list.html\r\n";
    }
    return text;
}

int temporaryFiles(const std::string& folder) {
    int count = 0;
    for (const std::string& name : namesIn(folder))
        if (name.rfind(".spoofs.txt.", 0) == 0) ++count;
    return count;
}

// The step at which a forked save stops itself; the parent then kills it there.
SaveStep stopAt;

void stopAtChosenStep(SaveStep step) {
    if (step == stopAt) ::raise(SIGSTOP);
}

void killAndReap(pid_t child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// A save that stops itself at `step`, forked; returns its process id once it has stopped.
pid_t saveStoppedAt(SaveStep step, const std::string& spoofs, const std::string& text,
                    bool keepBackup) {
    stopAt = step;
    const pid_t child = ::fork();
    if (child == 0) {
        setSaveStepObserver(stopAtChosenStep);
        try {
            writeSpoofFile(spoofs, text, keepBackup);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    return child;
}

struct KillPoint {
    SaveStep step;
    bool keepBackup;
    bool newFileExpected;  // the rename had happened
    bool temporaryLeft;    // the temporary file still has its own name
};

// A save killed at each of its steps leaves spoofs.txt holding the whole old catalogue (killed
// before the rename) or the whole new one (after it), and the next save clears whatever
// temporary file the killed one left. The kill points are the save's own steps, so which
// outcomes occur does not depend on how fast the machine is.
TEST(CrashConsistency, ASaveKilledAtEachStepLeavesTheOldOrTheNewFileWhole) {
    const KillPoint points[] = {
        {SaveStep::TemporaryCreated, false, false, true},
        {SaveStep::TextWritten, false, false, true},
        {SaveStep::Flushed, false, false, true},
        {SaveStep::Renamed, false, true, false},
        {SaveStep::FolderFlushed, false, true, false},
        {SaveStep::TemporaryCreated, true, false, true},
        {SaveStep::Flushed, true, false, true},
        {SaveStep::BackupKept, true, false, true},
        {SaveStep::Renamed, true, true, false},
    };
    TempFolder folder;
    const std::string spoofs = folder.file("spoofs.txt");
    const std::string oldText = catalogueText(5000, 'o');
    const std::string newText = catalogueText(5000, 'n');

    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 2; ++round) {
        for (const KillPoint& point : points) {
            SCOPED_TRACE("round " + std::to_string(round) + ", step " +
                         std::to_string(static_cast<int>(point.step)) +
                         (point.keepBackup ? ", with backup" : ""));
            writeSpoofFile(spoofs, oldText, false);
            ASSERT_EQ(temporaryFiles(folder.path()), 0);

            const pid_t child = saveStoppedAt(point.step, spoofs, newText, point.keepBackup);
            ASSERT_GT(child, 0);
            const bool stopped = waitUntilStopped(child);
            killAndReap(child);
            ASSERT_TRUE(stopped) << "the save ended without reaching its step";

            const std::string now = readFile(spoofs);
            ASSERT_TRUE(now == oldText || now == newText) << now.size() << " bytes";
            EXPECT_EQ(now == newText, point.newFileExpected);
            EXPECT_EQ(temporaryFiles(folder.path()) > 0, point.temporaryLeft);
            (now == oldText ? sawOld : sawNew)++;
        }
    }
    writeSpoofFile(spoofs, oldText, false);
    EXPECT_EQ(temporaryFiles(folder.path()), 0);
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

// Between the steps too: a save is let go once its temporary file exists and killed after a
// random part of the time a save takes; whatever the moment, the file is whole.
TEST(CrashConsistency, ASaveKilledBetweenItsStepsLeavesTheOldOrTheNewFileWhole) {
    TempFolder folder;
    const std::string spoofs = folder.file("spoofs.txt");
    const std::string oldText = catalogueText(5000, 'o');
    const std::string newText = catalogueText(5000, 'n');

    const auto start = steady_clock::now();
    for (int i = 0; i < 5; ++i) writeSpoofFile(spoofs, oldText, false);
    const auto saveTime =
        std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now() - start) / 5;

    std::mt19937 random(20261216);
    std::uniform_int_distribution<long> delay(0, saveTime.count() * 3 / 2);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        writeSpoofFile(spoofs, oldText, false);
        ASSERT_EQ(temporaryFiles(folder.path()), 0);

        const pid_t child = saveStoppedAt(SaveStep::TemporaryCreated, spoofs, newText, false);
        ASSERT_GT(child, 0);
        if (!waitUntilStopped(child)) {
            killAndReap(child);
            FAIL() << "the save ended without creating its temporary file";
        }
        ::kill(child, SIGCONT);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        killAndReap(child);

        const std::string now = readFile(spoofs);
        ASSERT_TRUE(now == oldText || now == newText) << now.size() << " bytes";
    }
    writeSpoofFile(spoofs, oldText, false);
    EXPECT_EQ(temporaryFiles(folder.path()), 0);
}

}  // namespace
}  // namespace quillo::test

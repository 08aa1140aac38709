#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "catalogue/spoof_file.h"
#include "tests/catalogue/fixtures.h"

namespace quillo {
namespace {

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
    for (const std::string& name : testing::namesIn(folder))
        if (name.rfind(".spoofs.txt.", 0) == 0) ++count;
    return count;
}

// A save killed at any moment leaves spoofs.txt holding either the whole old catalogue or
// the whole new one, and the next save clears the temporary file the killed one left.
TEST(CrashConsistency, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewFileWhole) {
    testing::TempFolder folder;
    const std::string spoofs = folder.file("spoofs.txt");
    const std::string oldText = catalogueText(20000, 'o');
    const std::string newText = catalogueText(20000, 'n');

    // How long one save takes here, to spread the kills over it.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) writeSpoofFile(spoofs, oldText, false);
    const auto saveTime = (std::chrono::steady_clock::now() - start) / 5;
    const auto spread = std::chrono::duration_cast<std::chrono::microseconds>(saveTime * 3 / 2);

    std::mt19937 random(20261216);
    std::uniform_int_distribution<long> delay(0, spread.count());
    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 200; ++round) {
        writeSpoofFile(spoofs, oldText, false);
        ASSERT_EQ(temporaryFiles(folder.path()), 0) << "round " << round;

        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            writeSpoofFile(spoofs, newText, false);
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        const std::string now = testing::readFile(spoofs);
        ASSERT_TRUE(now == oldText || now == newText)
            << "round " << round << ": " << now.size() << " bytes";
        (now == oldText ? sawOld : sawNew)++;
    }
    writeSpoofFile(spoofs, oldText, false);
    EXPECT_EQ(temporaryFiles(folder.path()), 0);
    // The kills landed both before and after the rename.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    std::printf("kills: %d left the old file, %d the new one (save takes ~%lld us)\n", sawOld,
                sawNew, static_cast<long long>(spread.count() * 2 / 3));
}

}  // namespace
}  // namespace quillo

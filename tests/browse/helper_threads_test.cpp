// The helper and everything it starts schedule their threads as any user's programs do, even
// when root runs the helper (as in a CI container, and as these tests run there): none of their
// threads is realtime. (WebKit makes some of them realtime where it may.)

#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_processes.h"
#include "tests/support/helper_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/wait_until.h"

namespace quillo::test {
namespace {

// The threads of process `pid` (none once it has gone).
std::vector<pid_t> threadsOf(pid_t pid) {
    std::vector<pid_t> threads;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        threads.push_back(static_cast<pid_t>(std::stol(task.path().filename().string())));
    return threads;
}

bool isRealtime(pid_t thread) {
    const int policy = ::sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK;
    return policy == SCHED_FIFO || policy == SCHED_RR || policy == SCHED_DEADLINE;
}

using HelperThreads = HelperTest;

TEST_F(HelperThreads, NoThreadOfTheHelperOrOfWhatItStartsIsRealtime) {
    LoopbackHttpServer server;
    server.addPage("/page", "<!DOCTYPE html><title>Page</title><p>a page");
    const pid_t helper = spoof(server.url("/page"), spoofReferrer("https://r.example/"));
    ASSERT_GT(helper, 0);
    ASSERT_TRUE(server.waitForRequests(1, kHelperWait));
    // The window's web process and the spares' have started, and the network process.
    ASSERT_TRUE(
        waitUntil([&] { return webProcessesOf(helper).size() == 1 + kSpareViews; }, kHelperWait));
    std::vector<pid_t> processes = descendantsOf(helper);
    processes.push_back(helper);
    size_t threads = 0;
    for (pid_t pid : processes)
        for (pid_t thread : threadsOf(pid)) {
            ++threads;
            EXPECT_FALSE(isRealtime(thread))
                << processName(pid) << " (" << pid << "), thread " << thread;
        }
    EXPECT_GT(threads, processes.size());  // WebKit's processes run many threads each
}

}  // namespace
}  // namespace quillo::test

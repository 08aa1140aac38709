#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace quillo::test {

// How long a test waits for what it started unless it says otherwise: only an upper bound, for
// a slow, busy machine. No test measures speed.
constexpr std::chrono::milliseconds kTestWait = std::chrono::seconds(60);

// What a wait can do between two looks at its condition, so that what it waits for can happen
// in this thread: run what is pending on this thread's GLib main loop (GTK's, WebKit's), or on
// Qt's event loop, posted deletions included (in programs that link quillo_test_helper).
void runGlibEvents();
void runQtEvents();

// Looks at `condition` until it holds or `wait` has passed, and returns whether it held. Between
// two looks it runs `between` if given and sleeps, a millisecond at first and longer as the
// wait goes on, so that a quick answer is seen at once and a slow one costs little.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds wait = kTestWait,
               void (*between)() = nullptr) {
    constexpr auto kLongestPause = std::chrono::milliseconds(20);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (between) between();
        std::this_thread::sleep_for(pause);
        pause = std::min(2 * pause, kLongestPause);
    }
}

}  // namespace quillo::test

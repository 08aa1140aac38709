#pragma once

#include <chrono>
#include <thread>

namespace quillo::test {

// Checks `condition` every few milliseconds until it holds or `wait` has passed; returns
// whether it held. For states a test can only observe from outside (windows, processes).
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace quillo::test

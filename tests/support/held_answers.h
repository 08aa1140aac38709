#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace quillo::test {

// Answers a test server holds until the test lets them go, so that a test can act while a
// page is under way (kill a check, start another). The n-th request is answered once n have
// been let go, or when `wait` has passed. Safe to use from any thread.
class HeldAnswers {
public:
    explicit HeldAnswers(std::chrono::milliseconds wait) : wait_(wait) {}

    // A handler for LoopbackHttpServer::addHandler that answers `answer` once let go.
    std::function<std::string(const std::string&)> handler(std::string answer);
    // How many requests have come.
    int arrivals() const;
    // Lets the next held request be answered.
    void letOneGo();

private:
    const std::chrono::milliseconds wait_;
    mutable std::mutex mutex_;
    std::condition_variable letGoNow_;
    int arrivals_ = 0;
    int letGo_ = 0;
};

}  // namespace quillo::test

/*
 * Each handler call takes a ticket number under the mutex and blocks until that many releases have
 * been granted or the wait lapses. It then returns its fixed answer either way.
 */
#include "tests/support/held_answers.h"

#include <utility>

namespace quillo::test {

std::function<std::string(const std::string&)> HeldAnswers::handler(std::string answer) {
    return [this, answer = std::move(answer)](const std::string&) {
        std::unique_lock<std::mutex> lock(mutex_);
        const int mine = ++arrivals_;
        letGoNow_.wait_for(lock, wait_, [&] { return letGo_ >= mine; });
        return answer;
    };
}

int HeldAnswers::arrivals() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_;
}

void HeldAnswers::letOneGo() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Releases are counted rather than flagged, so a release granted before a request arrives
        // still applies to it.
        ++letGo_;
    }
    letGoNow_.notify_all();
}

}  // namespace quillo::test

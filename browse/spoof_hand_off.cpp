/*
 * Runs each launch on a thread of its own and keeps every thread in a list under the mutex, with a
 * shared flag the thread sets under that mutex once `done` has returned. Each start first joins
 * the threads already flagged, so finished ones do not pile up, and the destructor joins all that
 * remain.
 */
#include "browse/spoof_hand_off.h"

#include <exception>

namespace quillo {

SpoofHandOff::~SpoofHandOff() {
    std::list<Launch> launches;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken out under the lock and joined without it, since each thread needs the mutex to set
        // its flag before it can end.
        launches.swap(launches_);
    }
    for (Launch& launch : launches) launch.thread.join();
}

void SpoofHandOff::start(std::function<pid_t()> launch, Done done) {
    joinEnded();
    auto ended = std::make_shared<bool>(false);
    std::lock_guard<std::mutex> lock(mutex_);
    std::thread thread([this, launch = std::move(launch), done = std::move(done), ended] {
        pid_t pid = -1;
        std::string error;
        try {
            pid = launch();
        } catch (const std::exception& e) {
            error = e.what();
        }
        done(pid, error);
        std::lock_guard<std::mutex> lock(mutex_);
        *ended = true;
    });
    launches_.push_back({std::move(thread), std::move(ended)});
}

void SpoofHandOff::joinEnded() {
    std::list<Launch> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = launches_.begin(); it != launches_.end();) {
            auto next = std::next(it);
            if (*it->ended) ended.splice(ended.end(), launches_, it);
            it = next;
        }
    }
    for (Launch& launch : ended) launch.thread.join();  // it has only its return left
}

}  // namespace quillo

#pragma once

#include <sys/types.h>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quillo {

// Runs each spoof's launch on a thread of its own, so that "Spoof" returns as soon as the
// request is handed off: the caller never waits for the helper. Several launches may be under
// way at once. Each launch is bounded by its launcher's own waits.
class SpoofHandOff {
public:
    // Told on the launch's thread how it ended: the helper's pid, or the error's message.
    using Done = std::function<void(pid_t pid, const std::string& error)>;

    SpoofHandOff() = default;
    SpoofHandOff(const SpoofHandOff&) = delete;
    SpoofHandOff& operator=(const SpoofHandOff&) = delete;
    // Waits for the launches still under way, so that none is lost when Quillo ends.
    ~SpoofHandOff();

    // `launch` returns the helper's pid or raises; `done` hears the outcome either way.
    void start(std::function<pid_t()> launch, Done done);

private:
    struct Launch {
        std::thread thread;
        std::shared_ptr<bool> ended;
    };
    void joinEnded();

    std::mutex mutex_;
    std::list<Launch> launches_;
};

}  // namespace quillo

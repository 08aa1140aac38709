#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace quillo::test {

// A Wayland compositor for one test run: Debian's weston on its headless backend, with its
// socket in a scratch folder. It goes when the object does.
class HeadlessWeston {
public:
    // Raises std::runtime_error when weston cannot be started or its socket has not appeared
    // within `startWait`; nothing is left running then.
    explicit HeadlessWeston(std::chrono::milliseconds startWait = std::chrono::seconds(30));
    ~HeadlessWeston();
    HeadlessWeston(const HeadlessWeston&) = delete;
    HeadlessWeston& operator=(const HeadlessWeston&) = delete;

    pid_t pid() const { return pid_; }

    // Points XDG_RUNTIME_DIR and WAYLAND_DISPLAY of this process (and of the programs it
    // starts) at this compositor and removes DISPLAY, so that no X server can be used. The
    // runtime folder is this run's own, so no helper of the user's is ever reused.
    void exportToEnvironment() const;

private:
    void stop();

    std::string folder_;
    std::string socket_;
    pid_t pid_ = -1;
};

}  // namespace quillo::test

#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace quillo::test {

// A virtual X display for one test: Xvfb started on a display number it picks itself
// (-displayfd), so tests running side by side never collide. The display goes when the object
// does.
class XvfbDisplay {
public:
    // Raises std::runtime_error when Xvfb cannot be started or has not reported its display
    // within `startWait`; nothing is left running then.
    explicit XvfbDisplay(std::chrono::milliseconds startWait = std::chrono::seconds(60));
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":<n>", the value for DISPLAY.
    const std::string& name() const { return name_; }
    pid_t pid() const { return pid_; }

    // Points DISPLAY of this process (and of the programs it starts) at this display, and
    // removes WAYLAND_DISPLAY so that GTK does not pick another one.
    void exportToEnvironment() const;

    // Ends Xvfb (SIGTERM, then SIGKILL after a bounded wait). Safe to call twice.
    void stop();

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace quillo::test

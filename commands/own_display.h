#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "base/fd.h"

namespace quillo::commands {

// A display of `quillo check`'s own that draws nowhere, for a machine that has none (a CI
// container): Debian's Xvfb, which picks a free display number itself (-displayfd), admits only
// the holders of a cookie of its own (an Xauthority file in a folder of the check's, mode 0700),
// listens on no TCP port, and is ended with the check however the check ends: by the destructor,
// and by the kernel when the check's process dies (PR_SET_PDEATHSIG). The folder of a check that
// was killed is removed by the next check that makes a display.
class OwnDisplay {
public:
    // Starts it, and sets DISPLAY and XAUTHORITY for what the check starts; `error` receives
    // the message when it cannot.
    static std::unique_ptr<OwnDisplay> start(std::string& error);
    ~OwnDisplay();
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    const std::string& name() const { return name_; }  // ":N"

private:
    OwnDisplay(pid_t pid, std::string name, std::string folder, Fd lock)
        : pid_(pid), name_(std::move(name)), folder_(std::move(folder)), lock_(std::move(lock)) {}

    pid_t pid_;
    std::string name_;
    std::string folder_;  // holds the Xauthority file and the lock
    Fd lock_;             // held while the check runs: a later check leaves the folder alone
};

}  // namespace quillo::commands

#pragma once

#include <functional>

namespace quillo::commands {

// While it lives, SIGINT, SIGTERM and SIGHUP are told to `stop` on the main loop (GLib's, which
// Qt's loop runs), so that a check ends as it would at its end: its helper and its display are
// ended and what was checked is reported. A second one ends the process at once, for a stop
// that does not come; the kernel still ends the display then (see OwnDisplay).
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void(int signal)> stop);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // The first signal met; 0 while none was.
    int signal() const { return signal_; }

    // "SIGINT", "SIGTERM" or "SIGHUP".
    static const char* nameOf(int signal);

private:
    struct Watch {
        TerminationSignals* owner;
        int signal;
    };
    static int told(void* watch);

    std::function<void(int)> stop_;
    int signal_ = 0;
    Watch watches_[3];
    unsigned sources_[3] = {0, 0, 0};
};

}  // namespace quillo::commands

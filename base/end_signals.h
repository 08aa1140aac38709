#pragma once

namespace quillo {

// SIGTERM (a session's logout, systemd, `timeout`), SIGHUP (the terminal went) and SIGINT
// (Ctrl+C), caught into a pipe while this lives, so that an event loop can take them as it
// takes input and end its run in order (Qt's loop need not be GLib's, so a QSocketNotifier on
// readEnd() does, where g_unix_signal_add might never be dispatched). A signal that was ignored
// when it was made stays ignored (nohup). release() gives the signals back what they did
// before, so that a second one ends a run whose ending does not come. One at a time.
class EndSignals {
public:
    EndSignals();
    ~EndSignals() { release(); }
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // The pipe's end to watch for reading; -1 when it could not be made (nothing is caught).
    int readEnd() const;
    // The signal that came, read from the pipe; 0 when none is there.
    int take();
    void release();

    // "SIGTERM", "SIGHUP" or "SIGINT".
    static const char* nameOf(int signal);
};

}  // namespace quillo

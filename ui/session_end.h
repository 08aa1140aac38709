#pragma once

#include <QObject>

#include "base/end_signals.h"

class QSocketNotifier;
class TForm1;

namespace quillo::ui {

// The end of a session, which no one is there to answer a message box in. SIGTERM (a desktop
// session's logout, systemd, `timeout`), SIGHUP (the terminal went) and SIGINT (Ctrl+C) close
// the main window as a close does and end the run, with status 0 when the catalogue is in the
// file and 1 when its save failed (the file is whole, but this run's changes are lost, and
// whoever ended Quillo should see it); the session manager's request to save
// (commitDataRequest) saves without closing. A signal that was ignored when Quillo started stays
// ignored (nohup).
//
// The signals come through EndSignals into the event loop, where the close runs as any handler
// does. Once the first signal is taken, or the run ends another way, the signals do again what
// they did before.
class SessionEnd final : public QObject {
    Q_OBJECT
public:
    // Listens for the window it closes, whose child it becomes. One at a time in a process.
    explicit SessionEnd(TForm1* window);
    ~SessionEnd() override;

private:
    void signalArrived();
    void stopListening();

    TForm1* window_;
    EndSignals signals_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quillo::ui

#include "ui/session_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <iterator>

#include "ui/Unit1.h"

#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

namespace quillo::ui {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe from the signal handler to the event loop, and what each signal did before.
int signalReader = -1;
int signalWriter = -1;
struct sigaction previousActions[std::size(kEndSignals)];
bool caught[std::size(kEndSignals)];

// Runs in the signal handler: only a write, which is safe there, and errno kept as it was.
void writeSignalNumber(int signal) {
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(signalWriter, &number, 1);
    errno = savedErrno;
}

// The signals that were not ignored get writeSignalNumber; false when the pipe could not be made.
bool catchEndSignals() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    signalReader = ends[0];
    signalWriter = ends[1];
    struct sigaction action = {};
    action.sa_handler = writeSignalNumber;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kEndSignals); ++i) {
        caught[i] = ::sigaction(kEndSignals[i], nullptr, &previousActions[i]) == 0 &&
                    previousActions[i].sa_handler != SIG_IGN &&
                    ::sigaction(kEndSignals[i], &action, nullptr) == 0;
    }
    return true;
}

// The signals do again what they did before. The pipe stays open: another thread may be
// running the handler at this moment, and its write must not meet a descriptor reused since.
void releaseEndSignals() {
    for (size_t i = 0; i < std::size(kEndSignals); ++i) {
        if (caught[i]) ::sigaction(kEndSignals[i], &previousActions[i], nullptr);
        caught[i] = false;
    }
}

}  // namespace

SessionEnd::SessionEnd(TForm1* window) : QObject(window), window_(window) {
    if (catchEndSignals()) {
        notifier_ = new QSocketNotifier(signalReader, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &SessionEnd::signalArrived);
    }
    // After the loop, the close has saved or the run never read the file: nothing to keep.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SessionEnd::stopListening);
#if QT_CONFIG(sessionmanager)
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { window_->saveForSession(); });
#endif
}

SessionEnd::~SessionEnd() { stopListening(); }

// The first signal ends the run; a second one, should the save take long, ends it as the
// signal would have without Quillo (the file is replaced whole or not at all).
void SessionEnd::signalArrived() {
    stopListening();
    // The close below must not end the loop with a status of its own.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const bool saved = window_->closeForSession();
    QCoreApplication::exit(saved ? 0 : 1);
}

void SessionEnd::stopListening() {
    if (!notifier_) return;
    // This may run in the notifier's own signal: it goes once that is done.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
    releaseEndSignals();
}

}  // namespace quillo::ui

#include "ui/session_end.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include "ui/Unit1.h"

#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

namespace quillo::ui {

SessionEnd::SessionEnd(TForm1* window) : QObject(window), window_(window) {
    if (signals_.readEnd() >= 0) {
        notifier_ = new QSocketNotifier(signals_.readEnd(), QSocketNotifier::Read, this);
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
    signals_.take();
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
    signals_.release();
}

}  // namespace quillo::ui

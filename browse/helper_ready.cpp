/*
 * Starts a helper and waits from the Qt event loop for its first status line or a deadline. A
 * socket notifier drives readStatus and a single-shot timer drives timedOut. Whichever comes first
 * calls finish, which passes the error text (empty on success) to every queued whenReady callback.
 */
#include "browse/helper_ready.h"

#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>

#include "browse/child_reaper.h"

namespace quillo {

HelperStart::HelperStart(const std::string& path, const std::vector<std::string>& arguments,
                         HelperStreams streams, std::chrono::milliseconds wait, QObject* parent)
    : QObject(parent), helper_(startHelper(path, arguments, streams)), wait_(wait) {
    reapWhenEnded(helper_.pid);
    notifier_ = new QSocketNotifier(helper_.statusFd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readStatus(); });
    QTimer::singleShot(wait, this, [this] { timedOut(); });
}

HelperStart::~HelperStart() { ::close(helper_.statusFd); }

void HelperStart::readStatus() {
    char buffer[512];
    const ssize_t n = ::read(helper_.statusFd, buffer, sizeof buffer);
    // An interrupted or not-yet-ready read changes nothing; the notifier fires again.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n > 0) received_.append(buffer, static_cast<int>(n));
    const int end = received_.indexOf('\n');
    if (end >= 0) {
        const QByteArray line = received_.left(end);
        // Only the exact line "READY" is success. "ERROR x" reports x, and any other line is
        // reported as it stands.
        if (line == "READY") return finish({});
        return finish(QString::fromStdString(helperErrorText(
            line.startsWith("ERROR ") ? line.mid(6).toStdString() : line.toStdString())));
    }
    // A read of zero, or a failed read with no whole line yet, means no status line will come.
    if (n <= 0)
        finish(QString::fromStdString(
            helperErrorText("the browser helper stopped before opening its window")));
}

void HelperStart::timedOut() {
    if (!notifier_->isEnabled()) return;  // told already, and going
    // A helper that did not answer in time is not left running.
    ::kill(helper_.pid, SIGKILL);
    // Truncated to whole seconds: a wait of 10000 ms reads "10 seconds".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait_).count();
    finish(QString::fromStdString(helperErrorText("the browser helper did not answer within " +
                                                  std::to_string(seconds) + " seconds")));
}

void HelperStart::finish(const QString& error) {
    notifier_->setEnabled(false);
    std::vector<Then> waiting;
    // The callbacks are swapped out first, so one that queues another cannot disturb the loop.
    // deleteLater takes effect only back in the event loop, so the callbacks may still use this
    // object.
    waiting.swap(waiting_);
    deleteLater();
    for (Then& then : waiting) then(error);
}

}  // namespace quillo

#include "browse/helper_start.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace quillo {
namespace {

// Collects `child` from the event loop once it ends, so that it never stays a zombie, with what
// it left running (see endLeftovers), and tells `ended` its exit code (-1 when a signal ended
// it). A pidfd names that process and no other, even once its number is reused. Without one the
// child is collected by whoever inherits it when Quillo ends.
void whenEnded(pid_t child, std::function<void(int exitCode)> ended) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd < 0) return;
    auto* notifier =
        new QSocketNotifier(pidfd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, pidfd, ended, child] {
                         endLeftovers(child);
                         siginfo_t info{};
                         ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info,
                                  WEXITED | WNOHANG);
                         notifier->setEnabled(false);
                         notifier->deleteLater();
                         ::close(pidfd);
                         ended(info.si_code == CLD_EXITED ? info.si_status : -1);
                     });
}

}  // namespace

HelperStart::HelperStart(const std::string& path, const std::vector<std::string>& arguments,
                         HelperStreams streams, std::chrono::milliseconds wait, QObject* parent)
    : QObject(parent), pid_(startHelper(path, arguments, streams)) {
    whenEnded(pid_, [self = QPointer<HelperStart>(this)](int exitCode) {
        if (self) self->processEnded(exitCode);
    });
    QTimer::singleShot(wait, this, [this, wait] {
        if (done_) return;
        ::kill(pid_, SIGKILL);  // not left running once given up
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
        finish(QString::fromStdString(helperErrorText("the browser helper did not answer within " +
                                                      std::to_string(seconds) + " seconds")));
    });
}

void HelperStart::processEnded(int exitCode) {
    ended_ = true;
    finish(exitCode == 0 ? QString()
                         : QString::fromStdString(helperErrorText(helperEndText(exitCode))));
    std::vector<std::function<void()>> waiting;
    waiting.swap(endWaiters_);
    for (auto& ended : waiting) ended();
    deleteLater();
}

void HelperStart::finish(const QString& error) {
    if (done_) return;
    done_ = true;
    std::vector<Then> waiting;
    waiting.swap(waiting_);
    for (Then& then : waiting) then(error);
    // Those who wait for the helper's end keep this until then.
    if (ended_ || endWaiters_.empty()) deleteLater();
}

}  // namespace quillo

#include "browse/child_reaper.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace quillo {

void reapWhenEnded(pid_t child) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    // A pidfd reads as ready once its process has ended; it names that process and no other,
    // even after someone else has collected it and its number is reused.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd < 0) return;
    auto* ended = new QSocketNotifier(pidfd, QSocketNotifier::Read, application);
    QObject::connect(ended, &QSocketNotifier::activated, ended, [ended, pidfd] {
        siginfo_t info{};
        ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info,
                 WEXITED | WNOHANG);
        ended->setEnabled(false);
        ended->deleteLater();
        ::close(pidfd);
    });
}

}  // namespace quillo

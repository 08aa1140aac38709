#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <string>

#include "browse/helper_spawn.h"

namespace quillo {

class HelperStart;

// A browser helper of this process's own, reached without the session bus: Quillo listens on
// a socket in a folder of its own (mode 0700) and starts the helper with --peer=<address>. The
// helper connects there and serves the methods of helper_bus.h on that one connection until it
// closes, which it does when this object goes. Only a connection from the process started here
// is taken (by its peer credentials); any other is closed at once.
class PeerHelper final : public QObject {
public:
    // Told once, from the event loop or at once: the connection, or the message the user sees.
    using Then = std::function<void(const QDBusConnection& connection, const QString& error)>;

    PeerHelper(std::string helperPath, HelperStreams streams, std::chrono::milliseconds wait,
               QObject* parent = nullptr);
    ~PeerHelper() override;

    void start(Then then);
    // `ended` is told when the helper's process ends, at whatever time (it may be killed, or
    // crash, while it serves); asked right after start().
    void whenHelperEnds(std::function<void()> ended);

    // The helper's process id once it has connected; -1 before.
    pid_t helperPid() const { return helperPid_; }

private:
    std::string helperPath_;
    HelperStreams streams_;
    std::chrono::milliseconds wait_;
    QTemporaryDir folder_;  // in the runtime folder when it is usable, else in /tmp
    QString connectionName_;
    pid_t helperPid_ = -1;
    QPointer<HelperStart> start_;
};

}  // namespace quillo

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "browse/helper_start.h"

class QDBusServer;
class QTemporaryDir;

namespace quillo {

// A browser helper of this process's own, reached without a session bus: Quillo listens on a
// private socket in a folder of its own (mode 0700), starts the helper with --peer=<that
// address>, and the helper connects there. The helper serves the methods of helper_bus.h on
// that one connection while it is open; it ends once the connection closes and it has no
// window left.
class PeerHelper final : public QObject {
public:
    using Connected = std::function<void(const QDBusConnection& connection)>;
    using Failed = std::function<void(const QString& error)>;

    PeerHelper(std::string helperPath, HelperStreams streams, std::chrono::milliseconds wait,
               QObject* parent = nullptr);
    // Closes the connection; the folder and its socket go.
    ~PeerHelper() override;

    // Starts the helper. Exactly one of the two is told, once, on the event loop or at once:
    // the connection once the helper has made it, or the message the user sees.
    void start(Connected connected, Failed failed);

private:
    void tell(const std::function<void()>& outcome);

    std::string helperPath_;
    HelperStreams streams_;
    std::chrono::milliseconds wait_;
    std::unique_ptr<QTemporaryDir> folder_;
    QDBusServer* server_ = nullptr;
    QString connectionName_;
    bool told_ = false;
};

}  // namespace quillo

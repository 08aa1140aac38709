/*
 * Starts the browser helper on a private D-Bus socket and hands the caller a connection from that
 * helper's process alone. start() makes a QDBusServer owned by this object, then a HelperStart
 * owned by that server, with the server's address on the helper's command line. The server's
 * newConnection handler keeps only the first connection whose peer process id matches the started
 * process, recording its name and pid and telling HelperStart it is ready. HelperStart's whenDone
 * then calls Then once, with the connection or an error. The destructor disconnects the recorded
 * connection.
 */
#include "browse/peer_helper.h"

#include <QDBusServer>
#include <QDir>
#include <exception>
#include <optional>

#include "browse/helper_bus.h"
#include "browse/helper_start.h"
#include "browse/peer_credentials.h"

namespace quillo {

namespace {

// QTemporaryDir replaces the trailing XXXXXX with random characters when it makes the folder; the
// system temp path is the fallback.
QString folderTemplate() {
    const std::optional<std::string> runtime = usableRuntimeFolder();
    return (runtime ? QString::fromStdString(*runtime) : QDir::tempPath()) + "/quillo-XXXXXX";
}

}  // namespace

PeerHelper::PeerHelper(std::string helperPath, HelperStreams streams,
                       std::chrono::milliseconds wait, QObject* parent)
    : QObject(parent),
      helperPath_(std::move(helperPath)),
      streams_(streams),
      wait_(wait),
      folder_(folderTemplate()) {}

PeerHelper::~PeerHelper() {
    if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromPeer(connectionName_);
}

void PeerHelper::whenHelperEnds(std::function<void()> ended) {
    if (start_) start_->whenProcessEnds(std::move(ended));
}

void PeerHelper::start(Then then) {
    // An unconnected connection, given to `then` on every failure.
    const QDBusConnection none(QString{});
    auto* server =
        folder_.isValid() ? new QDBusServer("unix:dir=" + folder_.path(), this) : nullptr;
    if (!server || !server->isConnected())
        return then(none, QString::fromStdString(
                              helperErrorText("no private connection to the browser helper")));
    // The HelperStart constructor may throw; its message then goes to `then` at once, before
    // start() returns.
    HelperStart* start = nullptr;
    try {
        start = new HelperStart(helperPath_, {"--peer=" + server->address().toStdString()},
                                streams_, wait_, server);
    } catch (const std::exception& e) {
        return then(none, QString::fromStdString(e.what()));
    }
    start_ = start;
    // Only the helper started here is served: a process that reaches the socket first (it
    // knows the address from the helper's command line) is cut off, and is sent nothing.
    connect(server, &QDBusServer::newConnection, start, [this, start](const QDBusConnection& made) {
        // A second connection is refused, and so is one whose peer process is unknown, since an
        // empty optional never equals the pid.
        if (!connectionName_.isEmpty() || peerProcess(made) != start->pid()) {
            QDBusConnection::disconnectFromPeer(made.name());
            return;
        }
        connectionName_ = made.name();
        helperPid_ = start->pid();
        start->ready();
    });
    start->whenDone([this, then, none](const QString& error) {
        // No error but no accepted connection means the helper finished without ever connecting;
        // that is reported with helperEndText(-1).
        if (!error.isEmpty() || connectionName_.isEmpty())
            return then(none, !error.isEmpty()
                                  ? error
                                  : QString::fromStdString(helperErrorText(helperEndText(-1))));
        then(QDBusConnection(connectionName_), {});
    });
}

}  // namespace quillo

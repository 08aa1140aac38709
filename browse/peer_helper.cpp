#include "browse/peer_helper.h"

#include <QDBusServer>
#include <QDir>
#include <QTemporaryDir>
#include <exception>
#include <optional>

#include "browse/helper_bus.h"
#include "browse/helper_ready.h"

namespace quillo {

PeerHelper::PeerHelper(std::string helperPath, HelperStreams streams,
                       std::chrono::milliseconds wait, QObject* parent)
    : QObject(parent), helperPath_(std::move(helperPath)), streams_(streams), wait_(wait) {}

PeerHelper::~PeerHelper() {
    if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromPeer(connectionName_);
    delete server_;
}

void PeerHelper::start(Connected connected, Failed failed) {
    const std::optional<std::string> runtime = usableRuntimeFolder();
    folder_ = std::make_unique<QTemporaryDir>(
        (runtime ? QString::fromStdString(*runtime) : QDir::tempPath()) + "/quillo-XXXXXX");
    if (folder_->isValid()) server_ = new QDBusServer("unix:dir=" + folder_->path());
    if (!server_ || !server_->isConnected())
        return tell([failed] {
            failed(QString::fromStdString(
                helperErrorText("no private connection to the browser helper")));
        });
    connect(server_, &QDBusServer::newConnection, this,
            [this, connected](const QDBusConnection& connection) {
                if (told_) return;  // the one connection is the helper's
                connectionName_ = connection.name();
                tell([connected, connection] { connected(connection); });
            });
    try {
        auto* start = new HelperStart(helperPath_, {"--peer=" + server_->address().toStdString()},
                                      streams_, wait_, server_);
        start->whenReady([this, failed](const QString& error) {
            if (!error.isEmpty()) tell([failed, error] { failed(error); });
        });
    } catch (const std::exception& e) {
        const QString error = QString::fromStdString(e.what());
        tell([failed, error] { failed(error); });
    }
}

void PeerHelper::tell(const std::function<void()>& outcome) {
    if (told_) return;
    told_ = true;
    outcome();
}

}  // namespace quillo

#include "browse/spoof_launcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QEventLoop>
#include <exception>
#include <memory>
#include <optional>

#include "browse/helper_bus.h"
#include "browse/helper_ready.h"
#include "browse/peer_helper.h"

namespace quillo {
namespace {

std::string busName() {
    const std::optional<HelperDisplay> display = helperDisplay();
    return display ? helperBusName(*display) : std::string();
}

QDBusMessage openSpoofCall(const QString& service, const QByteArray& target,
                           const QByteArray& headers) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, kHelperObjectPath,
                                                       kHelperInterface, kOpenSpoofMethod);
    call << target << headers;
    // No service file names the helper: the bus is not to look for one.
    call.setAutoStartService(false);
    return call;
}

QString errorText(const std::string& why) { return QString::fromStdString(helperErrorText(why)); }

}  // namespace

SpoofLauncher::SpoofLauncher(std::string helperPath, std::chrono::milliseconds wait,
                             QObject* parent)
    : QObject(parent), helperPath_(std::move(helperPath)), wait_(wait) {}

SpoofLauncher::~SpoofLauncher() = default;

void SpoofLauncher::open(const std::string& target, const std::string& headers, Done done) {
    ++underWay_;
    const QByteArray targetBytes = QByteArray::fromStdString(target);
    const QByteArray headerBytes = QByteArray::fromStdString(headers);
    if (QDBusConnection::sessionBus().isConnected() && !busName().empty())
        callOnBus(targetBytes, headerBytes, std::move(done), true);
    else
        openOverPeer(targetBytes, headerBytes, std::move(done));
}

void SpoofLauncher::callOnBus(const QByteArray& target, const QByteArray& headers, Done done,
                              bool mayStart) {
    const QString name = QString::fromStdString(busName());
    callHelper(QDBusConnection::sessionBus(), openSpoofCall(name, target, headers),
               [=](qint64 pid, const QString& error, bool absent) {
                   if (!absent || !mayStart) return tell(done, pid, error);
                   whenHelperStarted([=](const QString& startError) {
                       if (!startError.isEmpty()) return tell(done, -1, startError);
                       callOnBus(target, headers, done, false);
                   });
               });
}

void SpoofLauncher::callHelper(
    const QDBusConnection& connection, const QDBusMessage& call,
    std::function<void(qint64 pid, const QString& error, bool absent)> answered) {
    const int waitMs = static_cast<int>(wait_.count());
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, waitMs), this);
    QElapsedTimer sent;
    sent.start();
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [answered, sent, waitMs](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (!reply.isError()) return answered(reply.value(), {}, false);
                const QDBusError error = reply.error();
                if (error.name() == QLatin1String(kHelperErrorName))
                    return answered(-1, errorText(error.message().toStdString()), false);
                // No helper owns the name, or its owner went without answering (it was ending
                // as the call came): a helper is to be started. Not so when our own wait ran
                // out, since that helper may still open the window.
                const bool absent =
                    error.type() == QDBusError::ServiceUnknown ||
                    error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
                    error.type() == QDBusError::UnknownObject ||
                    error.type() == QDBusError::UnknownInterface ||
                    error.type() == QDBusError::UnknownMethod ||
                    (error.type() == QDBusError::NoReply && sent.elapsed() < waitMs / 2);
                answered(-1,
                         errorText("the browser helper did not answer (" +
                                   error.message().toStdString() + ")"),
                         absent);
            });
}

void SpoofLauncher::whenHelperStarted(std::function<void(const QString& error)> then) {
    if (!starting_) {
        try {
            starting_ = new HelperStart(helperPath_, {}, streams_, wait_, this);
        } catch (const std::exception& e) {
            return then(QString::fromStdString(e.what()));
        }
        starting_->whenReady([this](const QString&) { starting_ = nullptr; });
    }
    starting_->whenReady(std::move(then));
}

void SpoofLauncher::prestart() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const std::string name = busName();
    if (!bus.isConnected() || name.empty() || starting_) return;
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner");
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(QDBusMessage(ask) << QString::fromStdString(name)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<bool> owned = *finished;
                if (owned.isError() || owned.value()) return;
                whenHelperStarted([](const QString&) {});
            });
}

// Without a session bus: a helper of the spoof's own, called over a private connection, which
// closes once the call is answered (the helper stays for its window).
void SpoofLauncher::openOverPeer(const QByteArray& target, const QByteArray& headers,
                                 Done done) {
    auto* peer = new PeerHelper(helperPath_, streams_, wait_, this);
    auto end = [this, done, peer](qint64 pid, const QString& error) {
        peer->deleteLater();
        tell(done, pid, error);
    };
    peer->start(
        [this, target, headers, end](const QDBusConnection& connection) {
            callHelper(connection, openSpoofCall(QString(), target, headers),
                       [end](qint64 pid, const QString& error, bool) { end(pid, error); });
        },
        [end](const QString& error) { end(-1, error); });
}

void SpoofLauncher::tell(const Done& done, qint64 pid, const QString& error) {
    --underWay_;
    done(pid, error);
    if (underWay_ == 0) emit noneUnderWay();
}

void SpoofLauncher::finishUnderWay() {
    if (underWay_ == 0) return;
    QEventLoop loop;
    connect(this, &SpoofLauncher::noneUnderWay, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace quillo

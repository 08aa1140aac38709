#include "browse/spoof_launcher.h"

#include <signal.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "browse/child_reaper.h"
#include "browse/helper_bus.h"
#include "browse/helper_start.h"

namespace quillo {

// A helper being started: its status line is read from the event loop, and whoever waits on
// it is told once, when the line, the helper's end or the deadline comes.
class HelperStart final : public QObject {
public:
    using Then = std::function<void(const QString& error)>;

    // Raises QuilloError as startHelper does.
    HelperStart(const std::string& path, const std::vector<std::string>& arguments,
                std::chrono::milliseconds wait, QObject* parent)
        : QObject(parent), helper_(startHelper(path, arguments)), wait_(wait) {
        reapWhenEnded(helper_.pid);
        notifier_ = new QSocketNotifier(helper_.statusFd, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { readStatus(); });
        QTimer::singleShot(wait, this, [this] { timedOut(); });
    }
    ~HelperStart() override { ::close(helper_.statusFd); }

    void whenReady(Then then) { waiting_.push_back(std::move(then)); }

private:
    void readStatus() {
        char buffer[512];
        const ssize_t n = ::read(helper_.statusFd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n > 0) received_.append(buffer, static_cast<int>(n));
        const int end = received_.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = received_.left(end);
            if (line == "READY") return finish({});
            return finish(QString::fromStdString(helperErrorText(
                line.startsWith("ERROR ") ? line.mid(6).toStdString() : line.toStdString())));
        }
        if (n <= 0)
            finish(QString::fromStdString(
                helperErrorText("the browser helper stopped before opening its window")));
    }

    void timedOut() {
        // A helper that did not answer in time is not left running.
        ::kill(helper_.pid, SIGKILL);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait_).count();
        finish(QString::fromStdString(helperErrorText(
            "the browser helper did not answer within " + std::to_string(seconds) + " seconds")));
    }

    void finish(const QString& error) {
        notifier_->setEnabled(false);
        std::vector<Then> waiting;
        waiting.swap(waiting_);
        deleteLater();
        for (Then& then : waiting) then(error);
    }

    StartedHelper helper_;
    std::chrono::milliseconds wait_;
    QSocketNotifier* notifier_;
    QByteArray received_;
    std::vector<Then> waiting_;
};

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
            starting_ = new HelperStart(helperPath_, {}, wait_, this);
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

// Without a session bus: Quillo listens on a private socket in a folder of its own (mode
// 0700), the helper it starts connects there, and the spoof is the same OpenSpoof call over
// that connection. The folder and its socket go once the call is answered.
void SpoofLauncher::openOverPeer(const QByteArray& target, const QByteArray& headers,
                                 Done done) {
    const std::optional<std::string> runtime = usableRuntimeFolder();
    auto folder = std::make_shared<QTemporaryDir>(
        (runtime ? QString::fromStdString(*runtime) : QDir::tempPath()) + "/quillo-XXXXXX");
    auto* server = folder->isValid()
                       ? new QDBusServer("unix:dir=" + folder->path(), this)
                       : nullptr;
    if (!server || !server->isConnected()) {
        delete server;
        return tell(done, -1, errorText("no private connection to the browser helper"));
    }
    // Told once, whichever comes first: the answer, or the helper's failure to start.
    auto told = std::make_shared<bool>(false);
    auto end = [this, done, told, server, folder](qint64 pid, const QString& error) {
        if (*told) return;
        *told = true;
        server->deleteLater();
        tell(done, pid, error);
    };
    connect(server, &QDBusServer::newConnection, this,
            [this, target, headers, end](const QDBusConnection& connection) {
                callHelper(connection, openSpoofCall(QString(), target, headers),
                           [end, name = connection.name()](qint64 pid, const QString& error,
                                                           bool) {
                               QDBusConnection::disconnectFromPeer(name);
                               end(pid, error);
                           });
            });
    try {
        auto* start = new HelperStart(helperPath_,
                                      {"--peer=" + server->address().toStdString()}, wait_,
                                      server);
        start->whenReady([end](const QString& error) {
            if (!error.isEmpty()) end(-1, error);
        });
    } catch (const std::exception& e) {
        end(-1, QString::fromStdString(e.what()));
    }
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

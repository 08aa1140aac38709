/*
 * Opens spoofs in the browser helper through asynchronous D-Bus calls on the event loop. open
 * counts each spoof, then takes the session bus when it is connected and names a helper for this
 * display, else a PeerHelper of the spoof's own. On the bus, callOnBus gets an owner checked to be
 * the helper (cached in helperOwner_), calls OpenSpoof on it, and when the helper is missing
 * starts one shared HelperStart and tries once more. Every outcome goes through tell, which lowers
 * the count and emits noneUnderWay at zero for finishUnderWay.
 */
#include "browse/spoof_launcher.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <exception>
#include <optional>

#include "browse/helper_bus.h"
#include "browse/helper_call_error.h"
#include "browse/helper_location.h"
#include "browse/helper_start.h"
#include "browse/peer_helper.h"
#include "browser_proxy.h"  // made from org.quillo.Browser1.xml

namespace quillo {
namespace {

QString busName() {
    const std::optional<HelperDisplay> display = helperDisplay();
    return display ? QString::fromStdString(helperBusName(*display)) : QString();
}

}  // namespace

void SpoofLauncher::open(const std::string& target, const std::string& referrer, Done done) {
    // Every path below ends in tell, which takes this count back.
    ++underWay_;
    const QByteArray targetBytes = QByteArray::fromStdString(target);
    const QByteArray referrerBytes = QByteArray::fromStdString(referrer);
    if (QDBusConnection::sessionBus().isConnected() && !busName().isEmpty())
        return callOnBus(targetBytes, referrerBytes, std::move(done), true);
    // Without a session bus: a helper of the spoof's own, over a private connection that closes
    // once the call is answered (the helper stays for its window).
    auto* peer = new PeerHelper(helperPath_, streams_, wait_, this);
    // Frees the peer only once the outcome is known, whether its start or its call failed.
    auto end = [this, done, peer](qint64 pid, const QString& error) {
        peer->deleteLater();
        tell(done, pid, error);
    };
    peer->start([=](const QDBusConnection& connection, const QString& error) {
        if (!error.isEmpty()) return end(-1, error);
        // The absent flag is dropped: a private helper is never restarted.
        call(connection, {}, targetBytes, referrerBytes,
             [end](qint64 pid, const QString& error, bool) { end(pid, error); });
    });
}

void SpoofLauncher::callOnBus(const QByteArray& target, const QByteArray& referrer, Done done,
                              bool mayStart) {
    findHelperOwner([=](const QString& owner, const QString& refusal) {
        if (!refusal.isEmpty()) return tell(done, -1, refusal);
        // On the first pass a missing helper is started and the call made again with mayStart
        // false, so a helper that is gone again fails with `error` instead of looping.
        const auto startAndCall = [=](const QString& error) {
            if (!mayStart) return tell(done, -1, error);
            whenHelperStarted([=](const QString& startError) {
                if (!startError.isEmpty()) return tell(done, -1, startError);
                callOnBus(target, referrer, done, false);
            });
        };
        if (owner.isEmpty())
            return startAndCall(QString::fromStdString(helperErrorText(helperEndText(-1))));
        call(QDBusConnection::sessionBus(), owner, target, referrer,
             [=](qint64 pid, const QString& error, bool absent) {
                 if (!absent) return tell(done, pid, error);
                 // Cleared only if it is still the owner just called, so a newer owner found
                 // meanwhile is kept.
                 if (helperOwner_ == owner) helperOwner_.clear();
                 startAndCall(error);
             });
    });
}

void SpoofLauncher::findHelperOwner(Owner then) {
    // A cached owner is used without asking the bus; callOnBus clears it when a call finds it
    // absent.
    if (!helperOwner_.isEmpty()) return then(helperOwner_, {});
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    auto* named = new QDBusPendingCallWatcher(bus->asyncCall("GetNameOwner", busName()), this);
    connect(named, &QDBusPendingCallWatcher::finished, this, [=] {
        named->deleteLater();
        const QDBusPendingReply<QString> owner = *named;
        if (owner.isError()) return then({}, {});  // nobody owns it
        const QString unique = owner.value();
        auto* process =
            new QDBusPendingCallWatcher(bus->asyncCall("GetConnectionUnixProcessID", unique), this);
        connect(process, &QDBusPendingCallWatcher::finished, this, [=] {
            process->deleteLater();
            const QDBusPendingReply<uint> pid = *process;
            if (pid.isError()) return then({}, {});  // it went meanwhile
            if (!isHelperProcess(static_cast<pid_t>(pid.value()), helperPath_))
                return then({}, QString::fromStdString(helperErrorText(
                                    "another program (process " + std::to_string(pid.value()) +
                                    ") holds the browser helper's name " + busName().toStdString() +
                                    " on the session bus; nothing was sent to it")));
            helperOwner_ = unique;
            then(unique, {});
        });
    });
}

void SpoofLauncher::call(const QDBusConnection& connection, const QString& service,
                         const QByteArray& target, const QByteArray& referrer, Answered answered) {
    OrgQuilloBrowser1Interface helper(service, kHelperObjectPath, connection);
    const int waitMs = static_cast<int>(wait_.count());
    helper.setTimeout(waitMs);
    auto* watcher = new QDBusPendingCallWatcher(helper.OpenSpoof(target, referrer), this);
    // Timed from sending, so helperCallFailure is told whether the failure came before half the
    // wait: under 10 s of the default 20 s.
    QElapsedTimer sent;
    sent.start();
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [=](QDBusPendingCallWatcher*) {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        // Success gives the helper's pid; a failure gives -1 and the absent flag callOnBus uses to
        // decide on a restart.
        if (!reply.isError()) return answered(reply.value(), {}, false);
        const HelperCallFailure failure =
            helperCallFailure(reply.error(), sent.elapsed() < waitMs / 2);
        answered(-1, QString::fromStdString(helperErrorText(failure.why)), failure.absent);
    });
}

void SpoofLauncher::whenHelperStarted(std::function<void(const QString& error)> then) {
    // Only one start runs at a time; later callers wait on the same HelperStart's whenDone.
    if (!starting_) {
        // Watched before the start, so that the name cannot appear unseen.
        auto* watcher = new QDBusServiceWatcher(busName(), QDBusConnection::sessionBus(),
                                                QDBusServiceWatcher::WatchForRegistration, this);
        try {
            starting_ = new HelperStart(helperPath_, {}, streams_, wait_, this);
        } catch (const std::exception& e) {
            delete watcher;
            return then(QString::fromStdString(e.what()));
        }
        // Owned by the start, so it goes with it; the name's registration tells the start the
        // helper is ready.
        watcher->setParent(starting_);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, starting_, &HelperStart::ready);
        // Clears starting_ once this start is done, so a later need starts a new helper.
        starting_->whenDone([this](const QString&) { starting_ = nullptr; });
    }
    starting_->whenDone(std::move(then));
}

void SpoofLauncher::prestart() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || busName().isEmpty() || starting_) return;
    auto* watcher = new QDBusPendingCallWatcher(
        bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), busName()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<bool> owned = *watcher;
        // Starts only when the name is known to be free; an error in asking starts nothing, and
        // the start's outcome is dropped.
        if (!owned.isError() && !owned.value()) whenHelperStarted([](const QString&) {});
    });
}

void SpoofLauncher::tell(const Done& done, qint64 pid, const QString& error) {
    --underWay_;
    done(pid, error);
    // Emitted after `done`, so finishUnderWay's loop quits once the last outcome has been told.
    if (underWay_ == 0) emit noneUnderWay();
}

void SpoofLauncher::finishUnderWay() {
    // With nothing under way noneUnderWay would never come, so the loop is not entered.
    if (underWay_ == 0) return;
    QEventLoop loop;
    connect(this, &SpoofLauncher::noneUnderWay, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace quillo

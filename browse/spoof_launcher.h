#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <string>

#include "browse/helper_spawn.h"

class QDBusConnection;

namespace quillo {

class HelperStart;

// Opens spoofs in the browser helper (see helper_bus.h) from Quillo's own event loop: every
// step is an asynchronous D-Bus call or a watched descriptor, with no thread, so "Spoof"
// returns at once and the window keeps answering. Several spoofs may be under way at once.
//
// On the session bus a spoof is one OpenSpoof call to the helper that owns the name for this
// display. When nobody owns it, the helper is started (one start for every spoof waiting on
// it), and the call is made again once the name is owned. The call goes to the owner's own
// connection, once the owner is known to be the helper (see isHelperProcess): a program of the
// user's that took the name first is sent nothing, and the spoof fails with a message that
// names it. Without a session bus, each spoof starts a helper of its own and calls it over a
// private connection.
class SpoofLauncher final : public QObject {
    Q_OBJECT
public:
    // Told once for each spoof, on the event loop: the helper's process id, or the message the
    // user sees.
    using Done = std::function<void(qint64 pid, const QString& error)>;

    // How long the window and `quillo open` wait for each step: a helper's start, and each call.
    static constexpr std::chrono::milliseconds kStepWait = std::chrono::seconds(20);

    // `wait` bounds each step: a helper's start, and each call.
    explicit SpoofLauncher(std::string helperPath, std::chrono::milliseconds wait = kStepWait,
                           QObject* parent = nullptr)
        : QObject(parent), helperPath_(std::move(helperPath)), wait_(wait) {}

    // Opens `target` in a new window, its navigation carrying "Referer: `referrer`".
    void open(const std::string& target, const std::string& referrer, Done done);

    // Starts a helper ahead of need when none owns the name, so that the next spoof finds one
    // ready. Needs the session bus; a failure is not told (the spoof itself reports it).
    void prestart();

    // What the helpers this launcher starts get as standard streams (Quillo's own unless set).
    void setHelperStreams(HelperStreams streams) { streams_ = streams; }

    // Spoofs whose outcome has not been told yet.
    int underWay() const { return underWay_; }

    // Runs the event loop until every spoof under way has been told its outcome; each of their
    // steps is bounded by `wait`.
    void finishUnderWay();

signals:
    void noneUnderWay();

private:
    using Answered = std::function<void(qint64 pid, const QString& error, bool absent)>;
    // Tells `then` the owner's unique name once it is known to be the helper; an empty one when
    // nobody owns the name; or the message when another program does.
    using Owner = std::function<void(const QString& owner, const QString& refusal)>;
    void findHelperOwner(Owner then);
    void callOnBus(const QByteArray& target, const QByteArray& referrer, Done done, bool mayStart);
    // OpenSpoof on `service` (empty on a private connection).
    void call(const QDBusConnection& connection, const QString& service, const QByteArray& target,
              const QByteArray& referrer, Answered answered);
    void whenHelperStarted(std::function<void(const QString& error)> then);
    void tell(const Done& done, qint64 pid, const QString& error);

    std::string helperPath_;
    std::chrono::milliseconds wait_;
    HelperStreams streams_ = HelperStreams::Inherited;
    int underWay_ = 0;
    HelperStart* starting_ = nullptr;  // the helper being started on the bus, if any
    QString helperOwner_;              // the unique name of the owner last found to be the helper
};

}  // namespace quillo

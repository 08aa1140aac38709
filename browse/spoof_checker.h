#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <string>

namespace quillo {

class PeerHelper;

// Loads spoofs in views that are never shown, in one browser helper of its own over a private
// connection (see helper_bus.h):
//
//   CheckSpoof(ay target, ay headers, u timeout_ms) -> (a{sv} report, ay png)
//
// Every call is asynchronous on the event loop; the helper serves several at once, and the
// caller decides how many are under way. The helper ends when the checker goes: its
// connection closes, and it ends its checks with their pages, then itself (a helper that has
// not ended in a bounded time is killed), so that nothing of it outlives the checker.
class SpoofChecker final : public QObject {
public:
    struct Answer {
        QVariantMap report;  // the helper's report; empty on error
        QByteArray png;      // the snapshot's PNG bytes; empty when none
        QString error;       // the message when the call failed
    };
    using Answered = std::function<void(const Answer& answer)>;

    // `startWait` bounds the helper's start.
    SpoofChecker(std::string helperPath, std::chrono::milliseconds startWait,
                 QObject* parent = nullptr);
    ~SpoofChecker() override;

    // Starts the helper; `ready` is told once: an empty text, or the message the user sees.
    void start(std::function<void(const QString& error)> ready);

    // Loads `target` with `headers` (whole header lines), waiting up to `loadWait` for the
    // load to end. Only after `ready` said the helper is there.
    void check(const QByteArray& target, const QByteArray& headers,
               std::chrono::milliseconds loadWait, Answered answered);

private:
    std::string helperPath_;
    std::chrono::milliseconds startWait_;
    PeerHelper* helper_ = nullptr;
    QString connectionName_;
};

}  // namespace quillo

#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "browse/spoof_record.h"

namespace quillo {

class PeerHelper;

// Loads spoofs in views that are never shown, in one browser helper of its own over a private
// connection: CheckSpoof and CheckTyped of org.quillo.Browser1.xml. Every call is asynchronous on
// the event loop; the helper serves several at once, and the caller decides how many are under way.
// The helper ends when the checker goes: its connection closes, and it ends its checks with their
// pages, then itself (a helper that has not ended in a bounded time is killed), so that nothing of
// it outlives the checker.
class SpoofChecker final : public QObject {
public:
    struct Answer {
        SpoofRecord record;  // what the helper recorded; empty when the call failed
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

    // Loads `target` with "Referer: `referrer`" (CheckSpoof), or with none as an address typed
    // when there is no referrer (CheckTyped), waiting up to `loadWait` for the load to end. Only
    // after `ready` said the helper is there.
    void check(const QByteArray& target, const std::optional<QByteArray>& referrer,
               std::chrono::milliseconds loadWait, Answered answered);

private:
    std::string helperPath_;
    std::chrono::milliseconds startWait_;
    PeerHelper* helper_ = nullptr;
    QString connectionName_;
};

}  // namespace quillo

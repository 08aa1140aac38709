#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "browse/helper_bus.h"
#include "browse/spoof_record.h"

class QDBusPendingCallWatcher;

namespace quillo {

class PeerHelper;

// Loads spoofs in views that are never shown, in one browser helper of its own over a private
// connection: CheckSpoof and CheckTyped of org.quillo.Browser1.xml. Every call is asynchronous on
// the event loop; the helper serves several at once, and the caller decides how many are under way.
//
// A helper that ends while it serves (killed, crashed) is noticed at once, by its process: every
// call under way fails then with kHelperEnded, and the next call starts a new helper, up to
// kMostHelperStarts in all; past them, every call fails at once with kHelperEnded.
//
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
    // Told when the check's page has loaded and it waits out the journey's quiet time (see
    // org.quillo.Browser1.xml's Settling): it holds no processor of the helper's meanwhile.
    using Settling = std::function<void()>;

    static constexpr int kMostHelperStarts = 3;
    static constexpr char kHelperEnded[] = "not checked: the browser helper ended";

    // `startWait` bounds each start of the helper.
    SpoofChecker(std::string helperPath, std::chrono::milliseconds startWait,
                 QObject* parent = nullptr);
    ~SpoofChecker() override;

    // Starts the helper; `ready` is told once: an empty text, or the message the user sees.
    void start(std::function<void(const QString& error)> ready);

    // How long a check waits: for its whole journey, and the journey's quiet time.
    struct Waits {
        std::chrono::milliseconds load;
        std::chrono::milliseconds settle{kDefaultSettleMs};
        // The answer's record holds every request of the view (its resources).
        bool resources = false;
    };

    // Loads `target` with "Referer: `referrer`" (CheckSpoof), or with none as an address typed
    // when there is no referrer (CheckTyped), and follows its journey until it settles, waiting
    // up to waits.load. Only after `ready` said the helper is there. `answered` is told once,
    // always from the event loop.
    void check(const QByteArray& target, const std::optional<QByteArray>& referrer, Waits waits,
               Answered answered, Settling settling = {});

private:
    struct Asked {
        QByteArray target;
        std::optional<QByteArray> referrer;
        Waits waits;
        Answered answered;
        Settling settling;
    };

    void startHelper(std::function<void(const QString& error)> ready);
    void call(Asked asked);
    void helperEnded();
    void listenToHelper();
    void endHelper();

    std::string helperPath_;
    std::chrono::milliseconds startWait_;
    PeerHelper* helper_ = nullptr;
    QString connectionName_;
    int starts_ = 0;
    bool helperGone_ = false;     // ended while it served; the next call starts a new one
    bool restarting_ = false;     // a new helper is being started
    std::vector<Asked> waiting_;  // the calls that wait for it
    std::map<QDBusPendingCallWatcher*, Answered> underWay_;
    // The calls told of their Settling, by the id each was given.
    std::map<qulonglong, Settling> settling_;
    qulonglong lastId_ = 0;
    QObject* helperSignals_ = nullptr;  // the proxy the helper's signals come to
};

}  // namespace quillo

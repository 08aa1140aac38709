#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "browse/helper_start.h"

class QSocketNotifier;

namespace quillo {

// A helper being started: its status line is read from the event loop, and whoever waits on
// it is told once, when the line, the helper's end or the deadline comes. It goes by itself
// once it has told them.
class HelperStart final : public QObject {
public:
    using Then = std::function<void(const QString& error)>;

    // Raises QuilloError as startHelper does.
    HelperStart(const std::string& path, const std::vector<std::string>& arguments,
                HelperStreams streams, std::chrono::milliseconds wait, QObject* parent);
    ~HelperStart() override;

    void whenReady(Then then) { waiting_.push_back(std::move(then)); }

private:
    void readStatus();
    void timedOut();
    void finish(const QString& error);

    StartedHelper helper_;
    std::chrono::milliseconds wait_;
    QSocketNotifier* notifier_;
    QByteArray received_;
    std::vector<Then> waiting_;
};

}  // namespace quillo

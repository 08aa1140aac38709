#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "browse/helper_spawn.h"

namespace quillo {

// A helper being started, and those who wait for it. They are told once: when its owner calls
// ready() (the helper's name appeared on the bus, or the helper connected), when the helper ends
// first (with the message that says why, or an empty one when it ended at once because another
// helper serves), or when `wait` runs out (the helper is killed then). The object goes once it
// has told them, or, when someone waits for the helper's end too, once that has come; the
// helper is collected whenever it ends.
class HelperStart final : public QObject {
public:
    using Then = std::function<void(const QString& error)>;

    // Raises QuilloError as startHelper does.
    HelperStart(const std::string& path, const std::vector<std::string>& arguments,
                HelperStreams streams, std::chrono::milliseconds wait, QObject* parent);

    void whenDone(Then then) { waiting_.push_back(std::move(then)); }
    // `ended` is told when the helper's process ends, whenever that is (a helper that was ready
    // may be killed, or crash, later); asked before ready() is told.
    void whenProcessEnds(std::function<void()> ended) { endWaiters_.push_back(std::move(ended)); }
    void ready() { finish({}); }
    pid_t pid() const { return pid_; }

private:
    void finish(const QString& error);

    void processEnded(int exitCode);

    pid_t pid_;
    bool done_ = false;
    bool ended_ = false;
    std::vector<Then> waiting_;
    std::vector<std::function<void()>> endWaiters_;
};

}  // namespace quillo

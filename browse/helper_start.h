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
// has told them; the helper is collected whenever it ends.
class HelperStart final : public QObject {
public:
    using Then = std::function<void(const QString& error)>;

    // Raises QuilloError as startHelper does.
    HelperStart(const std::string& path, const std::vector<std::string>& arguments,
                HelperStreams streams, std::chrono::milliseconds wait, QObject* parent);

    void whenDone(Then then) { waiting_.push_back(std::move(then)); }
    void ready() { finish({}); }
    pid_t pid() const { return pid_; }

private:
    void finish(const QString& error);

    pid_t pid_;
    bool done_ = false;
    std::vector<Then> waiting_;
};

}  // namespace quillo

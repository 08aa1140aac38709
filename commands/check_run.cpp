#include "commands/check_run.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "commands/check_verdict.h"

namespace quillo::commands {
namespace {

constexpr unsigned char kSpoofAnswered = 1;
constexpr unsigned char kControlAnswered = 2;

}  // namespace

size_t CheckRun::mostEntriesHeld(const CheckOptions& options) {
    // Each view is counted as a job is (see machine_jobs.h); a compared entry holds two.
    const size_t views = static_cast<size_t>(thisMachinesJobs().mostJobs);
    return std::max(static_cast<size_t>(options.jobs), views / (options.compare ? 2 : 1));
}

QString CheckRun::run() {
    for (size_t i = 0; i < entries_.size(); ++i) waiting_.push_back(i);
    QString startError;
    // Started from inside the loop: a start that fails at once quits a loop that runs.
    QTimer::singleShot(0, [this, &startError] {
        checker_.start([this, &startError](const QString& error) {
            startError = error;
            if (!error.isEmpty()) return QCoreApplication::exit();
            idleJobs_ = options_.jobs;
            next();
        });
    });
    QCoreApplication::exec();
    return startError;
}

void CheckRun::next() {
    while (!waiting_.empty()) {
        // An entry that waits out its quiet time holds no job, but still holds its views.
        if (idleJobs_ == 0 || entriesHeld_ >= mostEntriesHeld_) return;
        const size_t index = waiting_.front();
        waiting_.pop_front();
        CheckResult& one = results_[index];
        one.entry = entries_[index];
        progress_.started(index, one.entry.description);
        if (!one.entry.refusal.empty()) {
            one.spoof.record = failedRecord(one.entry.refusal);
            finish(index);
            continue;
        }
        clocks_[index].start();
        holdsJob_[index] = true;
        held_[index] = true;
        --idleJobs_;
        ++entriesHeld_;
        // The spoof and its control are loaded side by side: a page that changes with time
        // changes the least between them.
        loadsLeft_[index] = options_.compare ? 2 : 1;
        if (options_.compare) one.control.emplace();
        load(index, false);
        if (options_.compare) load(index, true);
    }
    if (waiting_.empty() && underWay_ == 0) QCoreApplication::exit();
}

void CheckRun::load(size_t index, bool control) {
    ++underWay_;
    const CheckEntry& entry = entries_[index];
    const std::optional<QByteArray> referrer =
        control ? std::nullopt : std::optional(QByteArray::fromStdString(entry.referrer));
    checker_.check(
        QByteArray::fromStdString(entry.target), referrer,
        {options_.loadWait, options_.settle, options_.har},
        [this, index, control](const SpoofChecker::Answer& answer) {
            if (interrupted_) return;
            --underWay_;
            LoadResult& done = control ? *results_[index].control : results_[index].spoof;
            SpoofRecord record =
                answer.error.isEmpty() ? answer.record : failedRecord(answer.error.toStdString());
            if (failedByTheWay(answer, record) && done.attempts <= options_.retries) {
                ++done.attempts;
                return load(index, control);
            }
            done.record = std::move(record);
            done.png = answer.png;
            answered_[index] |= control ? kControlAnswered : kSpoofAnswered;
            if (--loadsLeft_[index] > 0) return;
            finish(index);
            if (holdsJob_[index]) return releaseJob(index);
            next();  // it held no job, but its views: one more may be held now
        },
        [this, index] {
            if (interrupted_) return;
            if (++loadsSettling_[index] >= loadsLeft_[index] && holdsJob_[index]) releaseJob(index);
        });
}

void CheckRun::releaseJob(size_t index) {
    holdsJob_[index] = false;
    ++idleJobs_;
    next();
}

bool CheckRun::failedByTheWay(const SpoofChecker::Answer& answer, const SpoofRecord& record) {
    return !answer.error.isEmpty() || record.timedOut || (record.error && !record.hops.empty());
}

void CheckRun::interrupt(const std::string& why) {
    if (interrupted_) return;
    interrupted_ = true;
    waiting_.clear();
    for (size_t index = 0; index < entries_.size(); ++index) {
        if (finished_[index]) continue;
        CheckResult& one = results_[index];
        one.entry = entries_[index];
        if (!(answered_[index] & kSpoofAnswered)) one.spoof.record = failedRecord(why);
        if (one.control && !(answered_[index] & kControlAnswered))
            one.control->record = failedRecord(why);
        finish(index);
    }
    QCoreApplication::exit();
}

void CheckRun::finish(size_t index) {
    finished_[index] = true;
    if (held_[index]) {
        held_[index] = false;
        --entriesHeld_;
    }
    CheckResult& one = results_[index];
    judge(one, options_);
    one.seconds = clocks_[index].isValid() ? clocks_[index].elapsed() / 1000.0 : 0;
    // A folder that could not take one picture is not tried again for each entry.
    const size_t position = scope_.positionOf(index);
    if (picturesStopped_.empty())
        picturesStopped_ = writeScreenshots(folder_, one, position, scope_.listSize);
    else
        dropScreenshots(one,
                        "not written, as an earlier picture could not be: " + picturesStopped_);
    // Its requests too, once written: only the text of a result stays in memory.
    if (options_.har && picturesStopped_.empty())
        picturesStopped_ = writeArchives(folder_, one, position, scope_.listSize);
    dropResources(one);
    spool_.add(index, one);
    progress_.finished(index);
    results_.erase(index);
}

}  // namespace quillo::commands

#pragma once

#include <QElapsedTimer>
#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "browse/spoof_checker.h"
#include "commands/check_options.h"
#include "commands/check_progress.h"
#include "commands/check_report.h"

namespace quillo::commands {

// Runs the checks on the event loop, at most `jobs` at a time, and quits the loop once every
// entry has its result (or the helper could not be started). An entry whose loads all wait out
// their journey's quiet time holds no job: the next entry starts meanwhile.
class CheckRun {
public:
    CheckRun(SpoofChecker& checker, std::vector<CheckResult>& results, const CheckOptions& options,
             const ReportFolder& folder, CheckProgress& progress)
        : checker_(checker),
          results_(results),
          options_(options),
          folder_(folder),
          progress_(progress) {}

    // Returns the message when the helper could not be started.
    QString run();

    // Once a picture cannot be written (a full disk, say), the entries go on without pictures,
    // and this says why; empty while every picture was written.
    const std::string& picturesStopped() const { return picturesStopped_; }

    // Stops the run (on SIGINT or SIGTERM, say): every entry without its result yet fails
    // with `why`, answers still to come are dropped, and the loop quits.
    void interrupt(const std::string& why);
    bool interrupted() const { return interrupted_; }

private:
    // Starts the next entry that needs the helper; entries that cannot be loaded are told on
    // the way, in a loop (a long run of them must not nest calls).
    void next();
    // Loads the entry's spoof, or its control (the target as an address typed), again while it
    // fails by the network or the wait and has retries left.
    void load(size_t index, bool control);
    // A failure that another load may not meet: the helper's call, the network, the wait.
    static bool failedByTheWay(const SpoofChecker::Answer& answer, const SpoofRecord& record);
    void finish(size_t index);
    // The entry at `index` holds its job no longer: the next one starts.
    void releaseJob(size_t index);

    SpoofChecker& checker_;
    std::vector<CheckResult>& results_;
    const CheckOptions& options_;
    const ReportFolder& folder_;
    CheckProgress& progress_;
    std::deque<size_t> waiting_;
    std::vector<int> loadsLeft_ = std::vector<int>(results_.size(), 0);
    std::vector<int> loadsSettling_ = std::vector<int>(results_.size(), 0);
    std::vector<bool> holdsJob_ = std::vector<bool>(results_.size(), false);
    std::vector<QElapsedTimer> clocks_ = std::vector<QElapsedTimer>(results_.size());
    // Which of an entry's loads have their answer (kSpoofAnswered, kControlAnswered), and
    // which entries have their verdict.
    std::vector<unsigned char> answered_ = std::vector<unsigned char>(results_.size(), 0);
    std::vector<bool> finished_ = std::vector<bool>(results_.size(), false);
    bool interrupted_ = false;
    int underWay_ = 0;
    std::string picturesStopped_;
};

}  // namespace quillo::commands

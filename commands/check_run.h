#pragma once

#include <QElapsedTimer>
#include <QString>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "browse/spoof_checker.h"
#include "commands/check_options.h"
#include "commands/check_progress.h"
#include "commands/check_report.h"
#include "commands/report_scope.h"
#include "commands/report_spool.h"

namespace quillo::commands {

// Runs the checks on the event loop, at most `jobs` at a time, and quits the loop once every
// entry has its result (or the helper could not be started). An entry whose loads all wait out
// their journey's quiet time holds no job: the next entry starts meanwhile, as long as the
// entries under way are no more than mostEntriesHeld.
class CheckRun {
public:
    // An entry's result is made as it starts, goes into `spool` once it has its verdict, and is
    // let go of there: only the entries under way have one in memory. The entries are those of
    // `scope`, whose places in the list name their files.
    CheckRun(SpoofChecker& checker, const std::vector<CheckEntry>& entries,
             const ReportScope& scope, const CheckOptions& options, const ReportFolder& folder,
             ReportSpool& spool, CheckProgress& progress)
        : checker_(checker),
          entries_(entries),
          options_(options),
          scope_(scope),
          folder_(folder),
          spool_(spool),
          progress_(progress) {}

    // Returns the message when the helper could not be started.
    QString run();

    // How many entries may be under way at once, loading or waiting out their quiet time: as
    // many views as the machine's memory holds (see machine_jobs.h), and never fewer than the
    // jobs.
    static size_t mostEntriesHeld(const CheckOptions& options);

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
    const std::vector<CheckEntry>& entries_;
    std::unordered_map<size_t, CheckResult> results_;  // of the entries under way, by index
    const CheckOptions& options_;
    const ReportScope& scope_;
    const ReportFolder& folder_;
    ReportSpool& spool_;
    CheckProgress& progress_;
    std::deque<size_t> waiting_;
    std::vector<int> loadsLeft_ = std::vector<int>(entries_.size(), 0);
    std::vector<int> loadsSettling_ = std::vector<int>(entries_.size(), 0);
    std::vector<bool> holdsJob_ = std::vector<bool>(entries_.size(), false);
    // Which entries hold views (loading, or waiting out their quiet time), and how many.
    std::vector<bool> held_ = std::vector<bool>(entries_.size(), false);
    size_t entriesHeld_ = 0;
    const size_t mostEntriesHeld_ = mostEntriesHeld(options_);
    int idleJobs_ = 0;
    std::vector<QElapsedTimer> clocks_ = std::vector<QElapsedTimer>(entries_.size());
    // Which of an entry's loads have their answer (kSpoofAnswered, kControlAnswered), and
    // which entries have their verdict.
    std::vector<unsigned char> answered_ = std::vector<unsigned char>(entries_.size(), 0);
    std::vector<bool> finished_ = std::vector<bool>(entries_.size(), false);
    bool interrupted_ = false;
    int underWay_ = 0;
    std::string picturesStopped_;
};

}  // namespace quillo::commands

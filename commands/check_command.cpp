#include "commands/check_command.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <optional>
#include <vector>

#include "browse/helper_bus.h"
#include "browse/spoof_checker.h"
#include "commands/check_options.h"
#include "commands/check_progress.h"
#include "commands/check_report.h"
#include "commands/check_verdict.h"
#include "commands/command_arguments.h"
#include "commands/junit_report.h"
#include "commands/usage.h"

namespace quillo::commands {
namespace {

constexpr int kAllPassed = 0;
constexpr int kSomeFailed = 1;
constexpr auto kHelperStartWait = std::chrono::seconds(60);

// Runs the checks on the event loop, at most `jobs` at a time, and quits the loop once every
// entry has its result (or the helper could not be started).
class CheckRun {
public:
    CheckRun(SpoofChecker& checker, std::vector<CheckedEntry>& checked, const CheckOptions& options,
             const ReportFolder& folder, CheckProgress& progress)
        : checker_(checker),
          checked_(checked),
          options_(options),
          folder_(folder),
          progress_(progress) {}

    // Returns the message when the helper could not be started, or a screenshot could not be
    // written (no further entry is started then).
    QString run() {
        for (size_t i = 0; i < checked_.size(); ++i) waiting_.push_back(i);
        QString startError;
        // Started from inside the loop: a start that fails at once quits a loop that runs.
        QTimer::singleShot(0, [this, &startError] {
            checker_.start([this, &startError](const QString& error) {
                startError = error;
                if (!error.isEmpty()) return QCoreApplication::exit();
                for (int job = 0; job < options_.jobs; ++job) next();
            });
        });
        QCoreApplication::exec();
        return startError.isEmpty() ? writeError_ : startError;
    }

private:
    // Starts the next entry that needs the helper; entries that cannot be loaded are told on
    // the way, in a loop (a long run of them must not nest calls).
    void next() {
        while (!waiting_.empty() && writeError_.isEmpty()) {
            const size_t index = waiting_.front();
            waiting_.pop_front();
            CheckedEntry& one = checked_[index];
            progress_.started(one.entry.description);
            if (!one.entry.refusal.empty()) {
                one.record = failedRecord(one.entry.refusal);
                finish(index);
                continue;
            }
            clocks_[index].start();
            // The spoof and its control are loaded side by side: a page that changes with time
            // changes the least between them.
            loadsLeft_[index] = options_.compare ? 2 : 1;
            load(index, false);
            if (options_.compare) load(index, true);
            return;
        }
        if (underWay_ == 0) QCoreApplication::exit();
    }

    // Loads the entry's spoof, or its control (the target as an address typed), again while it
    // fails by the network or the wait and has retries left.
    void load(size_t index, bool control) {
        ++underWay_;
        const CheckEntry& entry = checked_[index].entry;
        const std::optional<QByteArray> referrer =
            control ? std::nullopt : std::optional(QByteArray::fromStdString(entry.referrer));
        checker_.check(QByteArray::fromStdString(entry.target), referrer, options_.loadWait,
                       [this, index, control](const SpoofChecker::Answer& answer) {
                           --underWay_;
                           CheckedEntry& done = checked_[index];
                           SpoofRecord record = answer.error.isEmpty()
                                                    ? answer.record
                                                    : failedRecord(answer.error.toStdString());
                           int& attempts = control ? done.controlAttempts : done.attempts;
                           if (failedByTheWay(answer, record) && attempts <= options_.retries) {
                               ++attempts;
                               return load(index, control);
                           }
                           if (control) {
                               done.control = std::move(record);
                               done.controlPng = answer.png;
                           } else {
                               done.record = std::move(record);
                               done.png = answer.png;
                           }
                           if (--loadsLeft_[index] > 0) return;
                           finish(index);
                           next();
                       });
    }

    // A failure that another load may not meet: the helper's call, the network, the wait.
    static bool failedByTheWay(const SpoofChecker::Answer& answer, const SpoofRecord& record) {
        return !answer.error.isEmpty() || record.timedOut || (record.error && !record.hops.empty());
    }

    void finish(size_t index) {
        CheckedEntry& one = checked_[index];
        judge(one, options_);
        one.seconds = clocks_[index].isValid() ? clocks_[index].elapsed() / 1000.0 : 0;
        if (const QString error = writeScreenshots(folder_, one, index, checked_.size());
            !error.isEmpty() && writeError_.isEmpty())
            writeError_ = error;
        progress_.finished();
    }

    SpoofChecker& checker_;
    std::vector<CheckedEntry>& checked_;
    const CheckOptions& options_;
    const ReportFolder& folder_;
    CheckProgress& progress_;
    std::deque<size_t> waiting_;
    std::vector<int> loadsLeft_ = std::vector<int>(checked_.size(), 0);
    std::vector<QElapsedTimer> clocks_ = std::vector<QElapsedTimer>(checked_.size());
    int underWay_ = 0;
    QString writeError_;
};

// The chosen entries of the spoof file, prepared; `error` tells why there are none.
std::optional<std::vector<CheckedEntry>> chosenEntries(const CheckOptions& options,
                                                       std::string& error) {
    const std::optional<std::vector<SpoofLine>> all = readCheckFile(options.file, error);
    if (!all) return std::nullopt;
    const std::optional<std::vector<SpoofLine>> picked = pickEntries(*all, options.entries, error);
    if (!picked) return std::nullopt;
    std::vector<CheckedEntry> checked;
    for (const SpoofLine& line : *picked) {
        CheckedEntry one;
        one.entry = prepareCheckEntry(line);
        checked.push_back(std::move(one));
    }
    return checked;
}

}  // namespace

int runCheckCommand(int& argc, char** argv, const std::string& helperPath) {
    std::string error;
    const std::optional<CheckOptions> options =
        readCheckOptions(std::vector<std::string>(argv + 2, argv + argc), error);
    if (!options) return refuseCommand("check", error);
    if (options->help) {
        printUsage();
        return kAllPassed;
    }
    std::optional<std::vector<CheckedEntry>> checked = chosenEntries(*options, error);
    if (!checked) return refuseCommand("check", error);
    if (!helperDisplay()) {
        std::fputs(
            "quillo check: there is no display to load the pages on (neither DISPLAY nor "
            "WAYLAND_DISPLAY is set); on a server, run it under xvfb-run\n",
            stderr);
        return kSomeFailed;
    }
    // The folder is made before any load, so that a folder that cannot be used costs no wait.
    const std::optional<ReportFolder> folder = ReportFolder::open(
        options->reportFolder.empty() ? defaultReportFolder() : options->reportFolder, error);
    if (!folder) return refuseCommand("check", error);

    QCoreApplication application(argc, argv);
    SpoofChecker checker(helperPath, kHelperStartWait);
    CheckProgress progress(stdout, checked->size());
    const QString runError = CheckRun(checker, *checked, *options, *folder, progress).run();
    progress.clear();
    if (!runError.isEmpty()) {
        std::fprintf(stderr, "quillo check: %s\n", runError.toLocal8Bit().constData());
        return kSomeFailed;
    }
    QString writeError = writeCheckReport(*folder, *checked);
    if (writeError.isEmpty() && !options->junitFile.empty())
        writeError = writeWholeFile(options->junitFile, junitXml(*checked));
    if (!writeError.isEmpty()) {
        std::fprintf(stderr, "quillo check: %s\n", writeError.toLocal8Bit().constData());
        return kSomeFailed;
    }
    std::printf("%s; report: %s\n", checkSummary(*checked, *options).c_str(),
                folder->filePath("index.html").c_str());
    const bool allPassed = std::all_of(checked->begin(), checked->end(),
                                       [](const CheckedEntry& one) { return one.passed; });
    return allPassed ? kAllPassed : kSomeFailed;
}

}  // namespace quillo::commands

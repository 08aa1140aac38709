#include "commands/check_command.h"

#include <QCoreApplication>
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
            ++underWay_;
            checker_.check(QByteArray::fromStdString(one.entry.target),
                           QByteArray::fromStdString(one.entry.referrer), options_.loadWait,
                           [this, index](const SpoofChecker::Answer& answer) {
                               --underWay_;
                               CheckedEntry& done = checked_[index];
                               done.record = answer.error.isEmpty()
                                                 ? answer.record
                                                 : failedRecord(answer.error.toStdString());
                               done.png = answer.png;
                               finish(index);
                               next();
                           });
            return;
        }
        if (underWay_ == 0) QCoreApplication::exit();
    }

    void finish(size_t index) {
        CheckedEntry& one = checked_[index];
        one.failure = checkFailure(one.record, one.entry.referrer);
        one.passed = one.failure.empty();
        if (const QString error = writeScreenshot(folder_, one, index, checked_.size());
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
    for (const SpoofLine& line : *picked)
        checked.push_back({prepareCheckEntry(line), {}, {}, false, {}, {}});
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
    if (const QString writeError = writeCheckReport(*folder, *checked); !writeError.isEmpty()) {
        std::fprintf(stderr, "quillo check: %s\n", writeError.toLocal8Bit().constData());
        return kSomeFailed;
    }
    const auto passed = std::count_if(checked->begin(), checked->end(),
                                      [](const CheckedEntry& one) { return one.passed; });
    const auto failed = static_cast<long>(checked->size()) - passed;
    std::printf("%ld of %zu entries passed, %ld failed; report: %s\n", static_cast<long>(passed),
                checked->size(), failed, folder->filePath("index.html").c_str());
    return failed == 0 ? kAllPassed : kSomeFailed;
}

}  // namespace quillo::commands

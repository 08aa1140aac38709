#include "commands/check_command.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>
#include <vector>

#include "browse/helper_bus.h"
#include "browse/spoof_checker.h"
#include "commands/check_options.h"
#include "commands/check_progress.h"
#include "commands/check_report.h"
#include "commands/check_run.h"
#include "commands/check_summary.h"
#include "commands/check_verdict.h"
#include "commands/command_arguments.h"
#include "commands/junit_report.h"
#include "commands/usage.h"

namespace quillo::commands {
namespace {

constexpr int kAllPassed = 0;
constexpr int kSomeFailed = 1;
constexpr auto kHelperStartWait = std::chrono::seconds(60);

// The chosen entries of the spoof file, prepared; `error` tells why there are none.
std::optional<std::vector<CheckResult>> chosenEntries(const CheckOptions& options,
                                                      std::string& error) {
    const std::optional<std::vector<SpoofLine>> all = readCheckFile(options.file, error);
    if (!all) return std::nullopt;
    const std::optional<std::vector<SpoofLine>> picked = pickEntries(*all, options.entries, error);
    if (!picked) return std::nullopt;
    std::vector<CheckResult> checked;
    for (const SpoofLine& line : *picked) {
        CheckResult one;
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
    std::optional<std::vector<CheckResult>> checked = chosenEntries(*options, error);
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
    const CheckCounts counts = countResults(*checked);
    std::printf("%s; report: %s\n", checkSummary(counts, *options).c_str(),
                folder->filePath("index.html").c_str());
    return counts.failed == 0 ? kAllPassed : kSomeFailed;
}

}  // namespace quillo::commands

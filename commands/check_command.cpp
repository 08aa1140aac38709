#include "commands/check_command.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>
#include <string>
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
    CheckRun run(checker, *checked, *options, *folder, progress);
    const QString startError = run.run();
    progress.clear();
    if (!startError.isEmpty()) {
        std::fprintf(stderr, "quillo check: %s\n", startError.toLocal8Bit().constData());
        return kSomeFailed;
    }
    // Whatever could not be written, the rest is: the pictures are the first to go, and the
    // JUnit file, small and often elsewhere, is written last.
    std::vector<std::string> notWritten;
    if (!run.picturesStopped().empty())
        notWritten.push_back(run.picturesStopped() +
                             "; the entries after it were checked without pictures");
    const std::vector<std::string> reportErrors = writeCheckReport(*folder, *checked);
    notWritten.insert(notWritten.end(), reportErrors.begin(), reportErrors.end());
    if (!options->junitFile.empty()) {
        if (const QString junitError = writeWholeFile(options->junitFile, junitXml(*checked));
            !junitError.isEmpty())
            notWritten.push_back(junitError.toStdString());
    }
    for (const std::string& message : notWritten)
        std::fprintf(stderr, "quillo check: %s\n", message.c_str());
    const CheckCounts counts = countResults(*checked);
    const std::string summary = checkSummary(counts, *options);
    if (reportErrors.empty())
        std::printf("%s; report: %s\n", summary.c_str(), folder->filePath("index.html").c_str());
    else
        std::printf("%s\n", summary.c_str());
    return counts.failed == 0 && notWritten.empty() ? kAllPassed : kSomeFailed;
}

}  // namespace quillo::commands

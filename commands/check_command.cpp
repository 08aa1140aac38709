#include "commands/check_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/end_signals.h"
#include "browse/helper_bus.h"
#include "browse/spoof_checker.h"
#include "commands/check_merge.h"
#include "commands/check_options.h"
#include "commands/check_progress.h"
#include "commands/check_report.h"
#include "commands/check_run.h"
#include "commands/check_summary.h"
#include "commands/check_verdict.h"
#include "commands/command_arguments.h"
#include "commands/junit_report.h"
#include "commands/own_display.h"
#include "commands/report_scope.h"
#include "commands/usage.h"

namespace quillo::commands {
namespace {

constexpr int kAllPassed = 0;
constexpr int kSomeFailed = 1;
constexpr auto kHelperStartWait = std::chrono::seconds(60);

// Why the JUnit file at `path` could not be written once the check has run, as far as can be
// told before it starts: its folder cannot be written, it is a folder, or it is inside the
// report folder (at `reportFolder`), whose files the check replaces. Empty when none holds.
std::string junitFileProblem(const std::string& path, const std::string& reportFolder) {
    const std::string named = "the JUnit file " + path;
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const auto real = [](const std::string& given) {
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(given.c_str(), nullptr),
                                                             &std::free);
        return resolved ? std::optional<std::string>(resolved.get()) : std::nullopt;
    };
    const auto cannot = [&](int error) {
        return "cannot write " + named + " (its folder " + parent + ": " + std::strerror(error) +
               ")";
    };
    const std::optional<std::string> folder = real(parent);
    struct stat status {};
    if (!folder || ::stat(folder->c_str(), &status) != 0) return cannot(errno);
    if (!S_ISDIR(status.st_mode)) return cannot(ENOTDIR);
    if (::faccessat(AT_FDCWD, folder->c_str(), W_OK | X_OK, AT_EACCESS) != 0) return cannot(errno);
    if (slash == path.size() - 1 || (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)))
        return named + " is a folder; give a file's path";
    if (std::optional<std::string> report = real(reportFolder)) {
        if (report->back() != '/') *report += '/';
        if (*folder + "/" == *report || folder->rfind(*report, 0) == 0)
            return named + " is inside the report folder " + reportFolder +
                   "; give a path outside it";
    }
    return {};
}

// The chosen entries of the spoof file; `error` tells why there are none.
std::optional<std::vector<SpoofLine>> chosenLines(const CheckOptions& options, std::string& error) {
    const std::optional<std::vector<SpoofLine>> all =
        readCheckFile(options.file, error, options.fileLineEnds);
    if (!all) return std::nullopt;
    return pickEntries(*all, options.entries, error);
}

// What the check's report holds of the chosen entries `lines`: the part --shard names.
ReportScope scopeOf(const std::vector<SpoofLine>& lines, const CheckOptions& options) {
    ReportScope scope;
    scope.listSize = lines.size();
    scope.listDigest = listDigest(lines);
    scope.shards = options.shards;
    scope.parts = {listPart(lines.size(), options.shard, options.shards)};
    scope.judgedBy = options;
    return scope;
}

// The entries of the scope's parts, prepared.
std::vector<CheckEntry> entriesOf(const std::vector<SpoofLine>& lines, const ReportScope& scope) {
    std::vector<CheckEntry> entries;
    entries.reserve(scope.entries());
    for (const ListPart& part : scope.parts)
        for (size_t i = part.first; i < part.first + part.count; ++i)
            entries.push_back(prepareCheckEntry(lines[i]));
    return entries;
}

// --list: each entry's description on a line of its own, as the progress line shows it.
int listEntries(const std::vector<CheckEntry>& entries) {
    for (const CheckEntry& entry : entries)
        std::printf("%s\n", printableText(entry.description).c_str());
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kAllPassed;
    std::fprintf(stderr, "quillo check: cannot write the list (%s)\n", std::strerror(errno));
    return kSomeFailed;
}

// Opens the report folder at `path` (the default one when empty) and checks that the JUnit file
// can be written, before anything is loaded or copied; `error` tells why not.
std::optional<ReportFolder> openReportFolder(const std::string& path, const std::string& junitFile,
                                             std::string& error) {
    const std::string reportPath = path.empty() ? defaultReportFolder() : path;
    std::optional<ReportFolder> folder = ReportFolder::open(reportPath, error);
    if (!folder) return std::nullopt;
    if (!junitFile.empty()) {
        error = junitFileProblem(junitFile, reportPath);
        if (!error.empty()) return std::nullopt;
    }
    return folder;
}

// Writes the report's files from `spool` and the JUnit file (whatever could not be written, the
// rest is: the JUnit file, small and often elsewhere, comes last), says on standard error what
// could not be written (`notWritten` first), and prints the summary line. Returns the exit
// status the verdicts give.
int endReport(const ReportFolder& folder, const ReportSpool& spool, const ReportScope& scope,
              const std::string& junitFile, std::vector<std::string> notWritten) {
    const std::vector<std::string> reportErrors = spool.writeReport();
    notWritten.insert(notWritten.end(), reportErrors.begin(), reportErrors.end());
    if (!junitFile.empty()) {
        if (std::string junitError = spool.writeJunit(junitFile); !junitError.empty())
            notWritten.push_back(std::move(junitError));
    }
    for (const std::string& message : notWritten)
        std::fprintf(stderr, "quillo check: %s\n", message.c_str());
    const CheckCounts& counts = spool.counts();
    // Why the first entries failed, for a CI job's log; the report has every one.
    for (const auto& [position, line] : spool.failuresNamed())
        std::fprintf(stderr, "quillo check: failed: %zu %s\n", position + 1, line.c_str());
    if (counts.failed > spool.failuresNamed().size())
        std::fprintf(stderr, "quillo check: and %zu more failed (the report names each)\n",
                     counts.failed - spool.failuresNamed().size());
    const std::string summary = checkSummary(counts, scope);
    if (reportErrors.empty())
        std::printf("%s; report: %s\n", summary.c_str(), folder.filePath("index.html").c_str());
    else
        std::printf("%s\n", summary.c_str());
    return counts.allPassed() && notWritten.empty() ? kAllPassed : kSomeFailed;
}

// quillo check --merge: the parts' reports joined, with no page loaded, no display and no helper.
int runMergeCommand(const std::vector<std::string>& words) {
    std::string error;
    const std::optional<MergeOptions> options = readMergeOptions(words, error);
    if (!options) return refuseCommand("check", error);
    if (options->help) {
        printUsage();
        return kAllPassed;
    }
    std::vector<PartReport> reports;
    for (const std::string& path : options->folders) {
        std::optional<PartReport> report = readPartReport(path, error);
        if (!report) return refuseCommand("check", error);
        reports.push_back(std::move(*report));
    }
    std::optional<MergedReport> merged = joinPartReports(std::move(reports), error);
    if (!merged) return refuseCommand("check", error);
    const std::string reportPath =
        options->reportFolder.empty() ? defaultReportFolder() : options->reportFolder;
    const std::optional<ReportFolder> folder =
        openReportFolder(reportPath, options->junitFile, error);
    if (!folder) return refuseCommand("check", error);
    for (const PartReport& report : merged->reports)
        if (folder->isFolder(report.folder.get()))
            return refuseCommand("check", "the merged report's folder " + reportPath +
                                              " is the report " + report.path +
                                              " given to join; give a folder of its own");
    for (const ListPart& part : merged->scope.missing)
        std::fprintf(stderr,
                     "quillo check: no report of shard %u of %u (%s) was given; its entries "
                     "count as not checked\n",
                     part.shard, merged->scope.shards, partInWords(part).c_str());
    std::vector<std::string> notCopied = copyPartFiles(*merged, *folder);
    // Written as a check writes its report, each entry let go of once it is in the spool.
    ReportSpool spool(*folder, merged->scope, !options->junitFile.empty());
    for (size_t i = 0; i < merged->results.size(); ++i) {
        spool.add(i, merged->results[i]);
        merged->results[i] = CheckResult();
    }
    return endReport(*folder, spool, merged->scope, options->junitFile, std::move(notCopied));
}

}  // namespace

int runCheckCommand(int& argc, char** argv, const std::string& helperPath) {
    const std::vector<std::string> words(argv + 2, argv + argc);
    if (isMergeCommand(words)) return runMergeCommand(words);
    std::string error;
    const std::optional<CheckOptions> options = readCheckOptions(words, error);
    if (!options) return refuseCommand("check", error);
    if (options->help) {
        printUsage();
        return kAllPassed;
    }
    const std::optional<std::vector<SpoofLine>> lines = chosenLines(*options, error);
    if (!lines) return refuseCommand("check", error);
    const ReportScope scope = scopeOf(*lines, *options);
    const std::vector<CheckEntry> entries = entriesOf(*lines, scope);
    if (options->list) return listEntries(entries);
    // A part with no entry (more parts than entries) loads nothing: no display, no helper.
    if (entries.empty()) {
        const std::optional<ReportFolder> folder =
            openReportFolder(options->reportFolder, options->junitFile, error);
        if (!folder) return refuseCommand("check", error);
        const ReportSpool spool(*folder, scope, !options->junitFile.empty());
        return endReport(*folder, spool, scope, options->junitFile, {});
    }
    // Caught before anything is started, so that a stop at any point ends what was started.
    EndSignals stops;
    // On a machine with no display (a CI container), a display of its own that draws nowhere.
    std::unique_ptr<OwnDisplay> display;
    if (!helperDisplay()) {
        display = OwnDisplay::start(error);
        if (!display) {
            std::fprintf(stderr, "quillo check: %s\n", error.c_str());
            return kSomeFailed;
        }
        std::fprintf(stderr,
                     "quillo check: no display is set, so the pages load on one of its own that "
                     "draws nowhere (Xvfb %s)\n",
                     display->name().c_str());
    }
    // The folder is made before any load, so that a folder that cannot be used costs no wait; so
    // is the JUnit file's folder checked: it is written last, after every load.
    const std::optional<ReportFolder> folder =
        openReportFolder(options->reportFolder, options->junitFile, error);
    if (!folder) return refuseCommand("check", error);

    QCoreApplication application(argc, argv);
    SpoofChecker checker(helperPath, kHelperStartWait);
    CheckProgress progress(stdout, entries.size());
    ReportSpool spool(*folder, scope, !options->junitFile.empty());
    CheckRun run(checker, entries, scope, *options, *folder, spool, progress);
    // The first stop ends the run as its end would; a second one ends the process at once
    // (the kernel still ends the display then).
    int stoppedBy = 0;
    QSocketNotifier stopped(stops.readEnd(), QSocketNotifier::Read);
    stopped.setEnabled(stops.readEnd() >= 0);
    QObject::connect(&stopped, &QSocketNotifier::activated, [&] {
        stoppedBy = stops.take();
        stopped.setEnabled(false);
        stops.release();
        run.interrupt(std::string("not checked: the check was stopped by ") +
                      EndSignals::nameOf(stoppedBy));
    });
    const QString startError = run.run();
    stops.release();  // what is left is quick, and a signal now does what it always does
    progress.clear();
    if (stoppedBy != 0)
        std::fprintf(stderr,
                     "quillo check: stopped by %s; the entries not yet checked are reported as "
                     "not checked\n",
                     EndSignals::nameOf(stoppedBy));
    if (!startError.isEmpty()) {
        std::fprintf(stderr, "quillo check: %s\n", startError.toLocal8Bit().constData());
        return kSomeFailed;
    }
    // Once a picture could not be written, the pictures are the first to go.
    std::vector<std::string> notWritten;
    if (!run.picturesStopped().empty())
        notWritten.push_back(run.picturesStopped() +
                             "; the entries after it were checked without pictures");
    const int status = endReport(*folder, spool, scope, options->junitFile, std::move(notWritten));
    return stoppedBy != 0 ? 128 + stoppedBy : status;
}

}  // namespace quillo::commands

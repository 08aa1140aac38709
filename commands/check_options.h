#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "browse/helper_bus.h"
#include "catalogue/spoof_text.h"
#include "commands/command_arguments.h"
#include "commands/machine_jobs.h"

namespace quillo::commands {

// `quillo check`'s options, read. Their names and words are checkCommandWords()'s.
struct CheckOptions {
    static constexpr int kDefaultTimeoutSeconds = 30;
    static constexpr int kMaxTimeoutSeconds = 3600;
    static constexpr int kMaxRetries = 10;
    static constexpr int kMaxSettleSeconds = 60;
    // With --compare, what the page must do for the entry to pass.
    enum class Expect { Nothing, Difference, Same };

    bool help = false;
    // The descriptions of the entries that would be checked are printed instead.
    bool list = false;
    std::string file = "spoofs.txt";
    // spoofs.txt is read as the main window reads it; a list given with --file is a shell's text
    // file, whose lines may end in LF too.
    LineEnds fileLineEnds = LineEnds::SpoofFile;
    std::vector<std::string> entries;  // descriptions; none: every entry
    std::string reportFolder;          // empty: quillo-check-<date>-<time> here
    std::chrono::milliseconds loadWait{std::chrono::seconds(kDefaultTimeoutSeconds)};
    // How long the journey must stay on a loaded page to have settled there; 0: the page the
    // spoof's chain lands on, at its load.
    std::chrono::milliseconds settle{kDefaultSettleMs};
    // readCheckOptions starts from the machine's default (see machine_jobs.h).
    int jobs = 1;
    // A load that fails by a network error or a timeout is loaded again, up to this many times.
    int retries = 0;
    // Each entry is loaded a second time as an address typed, with no Referer, and the two
    // compared (see check_comparison.h).
    bool compare = false;
    Expect expect = Expect::Nothing;
    std::string junitFile;  // empty: no JUnit file
    // The statuses the page a journey settles on may have, each a range of codes (403 to 403, or
    // 400 to 499 for "4xx"); none: any below 400.
    struct StatusRange {
        unsigned low, high;
    };
    std::vector<StatusRange> expectStatus;
    // An entry whose journey lost or changed a query parameter of its target fails.
    bool expectParamsKept = false;
    // Each load's requests are written as HAR (see har_report.h).
    bool har = false;
    // Only the shard-th of `shards` parts of the chosen entries is checked (see listPart in
    // report_scope.h); 1 of 1: all of them.
    unsigned shard = 1;
    unsigned shards = 1;
};

// `quillo check --merge`'s options, read: the reports of a check's parts, joined into one.
struct MergeOptions {
    bool help = false;
    std::vector<std::string> folders;  // the parts' report folders, as given
    std::string reportFolder;          // empty: quillo-check-<date>-<time> here
    std::string junitFile;             // empty: no JUnit file
};

// The most parts --shard splits a list into.
inline constexpr unsigned kMostShards = 1000;

// The one table of `quillo check`'s options: readCheckOptions reads by it, `quillo --help`
// prints it and the manual page is written from it (dist/manual_page.cpp).
const CommandWords& checkCommandWords();

// The words of the other form of `quillo check`, `quillo check --merge`, and its options: it
// takes the report folders as its operands, and none of the check's options but these.
const CommandWords& mergeCommandWords();

// This machine's job limits, found once.
const JobLimits& thisMachinesJobs();

// The command's words after "check"; `error` receives the message for the user when they are
// not usable.
std::optional<CheckOptions> readCheckOptions(const std::vector<std::string>& words,
                                             std::string& error);

// Whether the words after "check" are of the form `quillo check --merge`: one of them is
// --merge (before any "--", and not the value of another option).
bool isMergeCommand(const std::vector<std::string>& words);

// The words after "check" of the form `quillo check --merge`; `error` receives the message for
// the user when they are not usable (a check's own option among them, say).
std::optional<MergeOptions> readMergeOptions(const std::vector<std::string>& words,
                                             std::string& error);

// "403", "4xx", "200,301": each a code from 100 to 599 or a class; none when any is not.
std::vector<CheckOptions::StatusRange> statusRangesOf(const std::string& text);
// The ranges as statusRangesOf reads them ("403,4xx"); empty for none.
std::string statusRangesText(const std::vector<CheckOptions::StatusRange>& ranges);

// The report folder's name when none is given: quillo-check-YYYYMMDD-HHMMSS, local time.
std::string defaultReportFolder();

}  // namespace quillo::commands

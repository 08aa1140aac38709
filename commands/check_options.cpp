/*
 * Parses the command words of `quillo check` and of `quillo check --merge`. A static table pairs
 * each check option's help words with a reader that stores its value into CheckOptions, and
 * checkCommandWords is built from that table. readCheckOptions lets splitCommandArguments split
 * the words, then passes each option to its reader and stops at the first error. isMergeCommand
 * decides which of the two parses applies. readMergeOptions drops --merge, refuses the check's own
 * options by name, and parses the rest with the merge's words. The file also holds the parser and
 * printer for --expect-status codes and the default report folder's name.
 */
#include "commands/check_options.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <tuple>
#include <utility>

#include "commands/command_arguments.h"

namespace quillo::commands {
namespace {

// A whole number or a decimal fraction, nothing else (strtod alone takes "1e3", "inf", " 5").
std::optional<double> plainNumber(const std::string& text) {
    // The character filter runs before strtod, so "1e3", "-1", " 5" and "inf" are refused. "1.2.3"
    // passes the filter, but strtod stops at the second dot and the end check below catches it;
    // "." alone consumes nothing and fails the same way.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Only digits and dots can reach here, but a long enough string of digits overflows to
    // HUGE_VAL, which isfinite refuses.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Reads a whole number from `low` to `high` into `number`; `error` tells what is wrong.
void readWholeNumber(const std::string& name, const std::string& value, int low, int high,
                     int& number, std::string& error) {
    // "3.0" is accepted as 3, while "2.5" and values outside [low, high] set the error and leave
    // `number` unchanged.
    const std::optional<double> read = plainNumber(value);
    if (!read || *read != std::floor(*read) || *read < low || *read > high)
        error = name + " takes a whole number from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not " + value;
    else
        number = static_cast<int>(*read);
}

// "1", "0.5": seconds as the help writes them.
std::string settleInWords(std::chrono::milliseconds settle) {
    // Only tenths are shown, truncated: 2000 ms gives "2", 1500 gives "1.5" and 1250 gives "1.2".
    const long long ms = settle.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000)
                          : std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
}

// "2/3": the shard-th of `shards` parts, each a whole number, 1 <= shard <= shards <= kMostShards;
// none otherwise.
std::optional<std::pair<unsigned, unsigned>> shardOf(const std::string& text) {
    const size_t slash = text.find('/');
    const auto number = [](const std::string& digits) -> std::optional<unsigned> {
        // Nine digits at most: the number fits, and is checked against the bounds after.
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        // With at most nine digits the value is below 10^9, so stoul cannot throw and the cast to
        // unsigned cannot lose bits.
        return static_cast<unsigned>(std::stoul(digits));
    };
    if (slash == std::string::npos) return std::nullopt;
    const std::optional<unsigned> shard = number(text.substr(0, slash));
    const std::optional<unsigned> shards = number(text.substr(slash + 1));
    // "0/3", "4/3", "2/" and "/2" are all refused here, as is any N above kMostShards.
    if (!shard || !shards || *shard < 1 || *shard > *shards || *shards > kMostShards)
        return std::nullopt;
    return std::pair(*shard, *shards);
}

using Text = const std::string&;
// Reads an option's value (empty for a flag) into the options; `error` tells what is wrong.
using ReadOption = void (*)(Text name, Text value, CheckOptions& options, std::string& error);

// One row of the check's option table. The reader is a plain function pointer, so the lambdas in
// the table capture nothing.
struct CheckOption {
    OptionWords words;
    ReadOption read;
    // An empty value is refused before `read` sees it (an entry's description may be empty).
    bool emptyValueRefused = true;
};

// Built once. Its rows' words are copied into checkCommandWords in this order, and
// readCheckOptions finds each option's reader by name here. --entry is the only row built with
// emptyValueRefused false, so an empty description reaches its reader.
const std::vector<CheckOption>& checkOptionTable() {
    using O = CheckOptions;
    static const std::vector<CheckOption> table = {
        {{"--file", "FILE",
          "read the entries from FILE instead of spoofs.txt; its lines may end in LF, CR LF or "
          "CR, as a shell's text files do"},
         [](Text, Text value, O& options, std::string&) {
             // A file given by --file accepts LF, CR LF or CR line ends, while the default
             // spoofs.txt keeps the reader's default ends.
             options.file = value;
             options.fileLineEnds = LineEnds::Any;
         }},
        {{"--entry", "DESCRIPTION",
          "check only the entries described so (again for more); a description that no entry "
          "has is an error",
          "Every entry that has the description is checked, and when one names no entry, "
          "nothing is loaded. Without --entry, every entry is checked.",
          true},
         [](Text, Text value, O& options, std::string&) { options.entries.push_back(value); },
         false},
        {{"--list", "",
          "print the descriptions of the entries that would be checked (of FILE, and of those "
          "--entry names), one a line, and exit; characters a terminal would act on show as ?",
          "Nothing is loaded, and no display is needed: a script can take the descriptions "
          "for --entry from it."},
         [](Text, Text, O& options, std::string&) { options.list = true; }},
        {{"--shard", "I/N",
          "check only the I-th of N parts of the entries (of FILE, and of those --entry names), "
          "for a list split across N CI jobs: the parts keep the list's order, and --merge joins "
          "their reports",
          "Every entry falls in exactly one part; the parts follow each other in the list, their "
          "sizes differ by one at most, and N is at most " +
              std::to_string(kMostShards) +
              ". An entry keeps its place in the whole list: its number in the report and the "
              "names of its files (entry-007.png) are those a check of the whole list gives it, "
              "so that the parts' files never clash. A part may be empty (when N is larger than "
              "the list): nothing is loaded, and its report holds no entry. With --list, the "
              "part's entries are listed."},
         [](Text name, Text value, O& options, std::string& error) {
             // On a malformed I/N both fields are left as they were; on success shard and shards
             // are set together.
             const std::optional<std::pair<unsigned, unsigned>> shard = shardOf(value);
             if (!shard)
                 error = name + " takes I/N with 1 <= I <= N <= " + std::to_string(kMostShards) +
                         ", not " + value;
             else
                 std::tie(options.shard, options.shards) = *shard;
         }},
        {{"--report", "DIR",
          "the report folder, made when missing; files of the same names in it are replaced "
          "(default: quillo-check-YYYYMMDD-HHMMSS in the working directory). It must be a "
          "folder of yours that nobody else may write to",
          "A missing folder is made with mode 0700. Each file is written anew (mode 0600) and "
          "renamed over its name, so that a link there is replaced and its target never "
          "touched. An existing folder is used only when it is a real folder, not a link, that "
          "you own and that nobody else may write to; otherwise nothing is loaded and the exit "
          "status is 2."},
         [](Text, Text value, O& options, std::string&) { options.reportFolder = value; }},
        {{"--timeout", "SECONDS",
          "how long to wait for each load to end, 1 to " + std::to_string(O::kMaxTimeoutSeconds) +
              " (default " + std::to_string(O::kDefaultTimeoutSeconds) + ")"},
         [](Text name, Text value, O& options, std::string& error) {
             // The value is rounded to whole milliseconds: "2.5" gives 2500 ms. Values below 1
             // second are refused.
             const std::optional<double> seconds = plainNumber(value);
             if (!seconds || *seconds < 1 || *seconds > O::kMaxTimeoutSeconds)
                 error = name + " takes a number of seconds from 1 to " +
                         std::to_string(O::kMaxTimeoutSeconds) + ", not " + value;
             else
                 options.loadWait = std::chrono::milliseconds(std::llround(*seconds * 1000));
         }},
        {{"--settle", "SECONDS",
          "follow each journey on from the spoof's page (meta refreshes, script hops, forms a "
          "script submits) until it has stayed this long on a loaded page, 0 to " +
              std::to_string(O::kMaxSettleSeconds) + " (default " +
              settleInWords(std::chrono::milliseconds(kDefaultSettleMs)) +
              "); 0 takes the page the spoof lands on, at its load",
          "A meta refresh's own delay is waited for too, while the --timeout lasts. The whole "
          "journey must settle within --timeout: one that keeps moving on, or makes more than 20 "
          "requests, fails and says so."},
         [](Text name, Text value, O& options, std::string& error) {
             // plainNumber never returns a negative value, so the lower bound of 0 needs no check
             // of its own.
             const std::optional<double> seconds = plainNumber(value);
             if (!seconds || *seconds > O::kMaxSettleSeconds)
                 error = name + " takes a number of seconds from 0 to " +
                         std::to_string(O::kMaxSettleSeconds) + ", not " + value;
             else
                 options.settle = std::chrono::milliseconds(std::llround(*seconds * 1000));
         }},
        {{"--jobs", "N",
          "how many entries load at once: by default one for each core, as far as the memory "
          "holds them; at most two for each core (at least " +
              std::to_string(kMostJobsEverywhere) + ", never more than " +
              std::to_string(kMostJobsAnywhere) + "). --help says what this machine gives",
          "Each job is counted at " + std::to_string(kMemoryPerJob >> 20) +
              " MiB of memory, and " + std::to_string(kMemoryKept >> 20) +
              " MiB is left to the rest of the machine. The cores are those the check may run "
              "on (taskset, a container's CPU quota), and the memory the free memory, or what a "
              "container's memory limit leaves. An entry that waits out its journey's quiet "
              "time lets the next one load meanwhile, but keeps its views: all told, no more "
              "entries are under way than the most jobs (half as many with --compare, whose "
              "entries hold two views), or N when that is more."},
         [](Text name, Text value, O& options, std::string& error) {
             // The upper bound is this machine's most jobs, so the same --jobs value can be
             // accepted on one machine and refused on another.
             readWholeNumber(name, value, 1, thisMachinesJobs().mostJobs, options.jobs, error);
         }},
        {{"--retries", "N",
          "load again, up to N times (0 to " + std::to_string(O::kMaxRetries) +
              ", default 0), a load that failed by the network or ran out of time; an entry "
              "that passed on a later load is flaky, and counts as passed",
          "A load that got an answer (a 404, say) is not loaded again."},
         [](Text name, Text value, O& options, std::string& error) {
             readWholeNumber(name, value, 0, O::kMaxRetries, options.retries, error);
         }},
        {{"--expect-status", "CODES",
          "the statuses the page a journey settles on may have: codes or classes given with "
          "commas (403, 4xx, 200,301); by default any below 400",
          "With --compare --expect-difference --expect-status 403, a hotlink rule passes when it "
          "refuses a stranger's referrer while the address typed is served."},
         [](Text name, Text value, O& options, std::string& error) {
             // statusRangesOf returns no ranges for any malformed word, so an empty result means
             // the whole value is refused.
             options.expectStatus = statusRangesOf(value);
             if (options.expectStatus.empty())
                 error = name +
                         " takes codes or classes such as 403 or 4xx, given with commas, "
                         "not " +
                         value;
         }},
        {{"--expect-params-kept", "",
          "an entry whose journey lost or changed a query parameter of its target (utm_source, "
          "gclid...) on the way fails",
          "The report says of each parameter whether it was kept, changed (with both values) or "
          "lost, with the request where it went, and which parameters the journey added."},
         [](Text, Text, O& options, std::string&) { options.expectParamsKept = true; }},
        {{"--har", "",
          "also write each load's requests as HAR 1.2 (entry-001.har, and with --compare "
          "entry-001-control.har), for a browser's developer tools or a HAR viewer",
          "The journey's own requests come first, with the Referer and Sec-Fetch-* as WebKit sent "
          "them, then the page's other requests, each with its answer's status, headers and "
          "timings as far as WebKit tells them."},
         [](Text, Text, O& options, std::string&) { options.har = true; }},
        {{"--junit", "FILE", "also write the results as JUnit XML into FILE, for CI test reporters",
          "One testsuite, one testcase per entry named by its description, the failure's "
          "reason as its message, and its requests in system-out; GitLab, Jenkins and GitHub "
          "test reporters read it. It is written whole into a new file and renamed over FILE."},
         [](Text, Text value, O& options, std::string&) { options.junitFile = value; }},
        {{"--compare", "",
          "load each entry a second time as an address typed, without a referrer, and tell "
          "whether the page answers the referrer: what differs (the addresses, status, title, "
          "cookie names, visible text and picture), with a diff picture. Digits and blanks in "
          "texts, and small picture changes, do not count",
          "The second load runs side by side with the spoof, in a session of its own. The "
          "report gives the visible text's difference as a line diff, and the share of pixels "
          "that differ with a picture that marks them. Texts are compared line by line with their "
          "runs of digits and of "
          "blanks made one, and a pixel differs when a colour channel differs by more than 48 "
          "of 255; the pictures differ when more than 1% of the pixels do. So a clock or a "
          "counter does not make a page answer; a random advertisement that changes a large "
          "part of the page can."},
         [](Text, Text, O& options, std::string&) { options.compare = true; }},
        {{"--expect-difference", "",
          "with --compare: an entry whose page does not answer the referrer fails",
          "For pages that must answer it: visitors from the search engine must see the "
          "article, say.",
          false, "--compare"},
         [](Text, Text, O& options, std::string&) { options.expect = O::Expect::Difference; }},
        {{"--expect-same", "", "with --compare: an entry whose page answers the referrer fails",
          "For pages that must not depend on it: hotlink protection, say.", false, "--compare"},
         [](Text, Text, O& options, std::string&) { options.expect = O::Expect::Same; }},
    };
    return table;
}

constexpr char kMerge[] = "--merge";

// Linear search by exact name; nullptr when the command has no such option.
const OptionWords* optionNamed(const CommandWords& command, const std::string& name) {
    for (const OptionWords& option : command.options)
        if (option.name == name) return &option;
    return nullptr;
}

// The name of an option's word: "--report" of "--report=x".
std::string optionName(const std::string& word) { return word.substr(0, word.find('=')); }

// Calls `each` with the place of each word of `words` that names an option, as the check's
// table splits them: not a value of the option before it, nor a word after "--".
template <typename Each>
void forEachOptionWord(const std::vector<std::string>& words, Each each) {
    // Walks every word up to "--" and, for each option that takes a value and was not written as
    // "--x=v", also skips the word after it. With "--report --merge", "--merge" is taken as the
    // report folder, not as an option. A single "-" is not an option word.
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--") return;
        if (word.size() < 2 || word[0] != '-') continue;
        each(i);
        const OptionWords* option = optionNamed(checkCommandWords(), optionName(word));
        // The check's table decides which options take a value even while merge words are scanned.
        // Unknown options are taken as flags, so the word after them is scanned as a possible
        // option.
        if (option && !option->value.empty() && word.find('=') == std::string::npos) ++i;
    }
}

}  // namespace

// Parses codes and classes separated by commas: "200,4xx" gives {200,200} and {400,499}. Any
// malformed word makes the whole result empty, including an empty word as in "", "200," or
// "200,,4xx", a code outside 100–599, or "099".
std::vector<CheckOptions::StatusRange> statusRangesOf(const std::string& text) {
    std::vector<CheckOptions::StatusRange> ranges;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // When no comma is left, comma is npos and the length passed to substr covers the rest of
        // the text.
        const std::string word = text.substr(start, comma - start);
        const bool isClass = word.size() == 3 && word[0] >= '1' && word[0] <= '5' &&
                             (word[1] == 'x' || word[1] == 'X') &&
                             (word[2] == 'x' || word[2] == 'X');
        if (isClass) {
            const unsigned hundreds = static_cast<unsigned>(word[0] - '0') * 100;
            ranges.push_back({hundreds, hundreds + 99});
        } else if (word.size() == 3 && word.find_first_not_of("0123456789") == std::string::npos &&
                   word[0] >= '1' && word[0] <= '5') {
            const unsigned code = static_cast<unsigned>(std::stoi(word));
            ranges.push_back({code, code});
        } else {
            return {};
        }
        if (comma == std::string::npos) return ranges;
        start = comma + 1;
    }
}

// Prints ranges back in the form statusRangesOf reads: {200,200} and {400,499} give "200,4xx".
std::string statusRangesText(const std::vector<CheckOptions::StatusRange>& ranges) {
    std::string text;
    for (const CheckOptions::StatusRange& range : ranges) {
        if (!text.empty()) text += ',';
        text += range.low == range.high ? std::to_string(range.low)
                                        : std::to_string(range.low / 100) + "xx";
    }
    return text;
}

// Built once on first use from the option table, so help and parsing share one list of options.
const CommandWords& checkCommandWords() {
    static const CommandWords words = [] {
        CommandWords command{"check", "", {}};
        for (const CheckOption& option : checkOptionTable())
            command.options.push_back(option.words);
        return command;
    }();
    return words;
}

const CommandWords& mergeCommandWords() {
    static const CommandWords words{
        std::string("check ") + kMerge,
        "DIR...",
        {{"--report", "OUT",
          "the merged report's folder, by the rules of a check's --report (default: "
          "quillo-check-YYYYMMDD-HHMMSS in the working directory); it may not be one of the DIRs"},
         {"--junit", "FILE", "also write the merged results as JUnit XML into FILE"}}};
    return words;
}

// Measured on first use and kept for the process. The default number of jobs and the upper bound
// of --jobs both come from it.
const JobLimits& thisMachinesJobs() {
    static const JobLimits limits = jobLimitsFor(thisMachine());
    return limits;
}

std::optional<CheckOptions> readCheckOptions(const std::vector<std::string>& words,
                                             std::string& error) {
    const std::optional<CommandArguments> arguments =
        splitCommandArguments(words, checkCommandWords(), error);
    if (!arguments) return std::nullopt;
    CheckOptions options;
    options.help = arguments->help;
    // The default is set before the options are read, so a --jobs value overrides it.
    options.jobs = thisMachinesJobs().defaultJobs;
    for (const auto& [name, value] : arguments->options) {
        // Each option pair is matched to its row by name. A repeated option is read again each
        // time: --entry accumulates, and the other values are overwritten by the last.
        for (const CheckOption& option : checkOptionTable()) {
            if (option.words.name != name) continue;
            // A flag has empty value words, so its empty value passes to its reader; an option
            // that takes a value refuses an empty one, except --entry.
            if (value.empty() && !option.words.value.empty() && option.emptyValueRefused)
                error = name + " needs a value";
            else
                option.read(name, value, options, error);
        }
        // Parsing stops at the first option whose reader set an error, so later options are not
        // read.
        if (!error.empty()) return std::nullopt;
    }
    // Stray operands are tolerated when --help was given.
    if (!arguments->operands.empty() && !options.help) {
        error = "unexpected argument " + arguments->operands.front() +
                " (entries are chosen with --entry)";
        return std::nullopt;
    }
    return options;
}

// True when --merge appears as an option word anywhere before "--", even after other options, but
// not when it stands as the value of an option that takes one.
bool isMergeCommand(const std::vector<std::string>& words) {
    bool merge = false;
    forEachOptionWord(words, [&](size_t i) { merge = merge || optionName(words[i]) == kMerge; });
    return merge;
}

std::optional<MergeOptions> readMergeOptions(const std::vector<std::string>& words,
                                             std::string& error) {
    // --merge itself is left out, and a check's own option is refused by name.
    std::vector<bool> merge(words.size(), false);
    std::string refused;
    forEachOptionWord(words, [&](size_t i) {
        const std::string name = optionName(words[i]);
        // After the first refusal the other words are not looked at, so only one reason is given.
        if (!refused.empty()) return;
        if (name == kMerge) {
            merge[i] = true;
            if (words[i] != kMerge)
                refused = std::string(kMerge) +
                          " takes no value; the reports' folders follow the options";
        } else if (!optionNamed(mergeCommandWords(), name) &&
                   optionNamed(checkCommandWords(), name)) {
            refused = name + " is not taken with " + kMerge +
                      ", which joins the reports of a check's parts: it takes only --report and "
                      "--junit";
        }
    });
    if (!refused.empty()) {
        error = refused;
        return std::nullopt;
    }
    std::vector<std::string> rest;
    for (size_t i = 0; i < words.size(); ++i)
        if (!merge[i]) rest.push_back(words[i]);
    const std::optional<CommandArguments> arguments =
        splitCommandArguments(rest, mergeCommandWords(), error);
    if (!arguments) return std::nullopt;
    MergeOptions options;
    options.help = arguments->help;
    for (const auto& [name, value] : arguments->options) {
        // Both options of the merge take a value, so an empty one is always an error.
        if (value.empty()) {
            error = name + " needs a value";
            return std::nullopt;
        }
        (name == "--report" ? options.reportFolder : options.junitFile) = value;
    }
    options.folders = arguments->operands;
    // The folders may be missing only with --help.
    if (options.folders.empty() && !options.help) {
        error = std::string(kMerge) +
                " needs the report folders of the parts to join: quillo check --merge DIR... "
                "--report OUT";
        return std::nullopt;
    }
    return options;
}

std::string defaultReportFolder() {
    // The name uses local time to the second, so two checks started in the same second get the
    // same default folder name. The 28 characters of the formatted name fit easily in the 64-byte
    // buffer.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "quillo-check-%Y%m%d-%H%M%S", &local);
    return name;
}

}  // namespace quillo::commands

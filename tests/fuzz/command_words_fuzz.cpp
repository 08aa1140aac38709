// Any words after `quillo check` or `quillo open`: they are refused with a message, or split into
// options and operands that, written again as "--name=VALUE" ... "--" operands, split and read
// the same; and the options read are within their ranges.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/check_options.h"
#include "commands/command_arguments.h"
#include "commands/open_options.h"
#include "tests/fuzz/fuzz_input.h"

using namespace quillo::commands;

namespace {

// Caps the words taken from one input at 64; the loop in LLVMFuzzerTestOneInput stops here even
// when bytes remain.
constexpr size_t kMostWords = 64;

// Searches the command's option table for an exact name match; it returns nullptr when no entry
// has that name, which checkedSplit treats as a failure.
const OptionWords* optionNamed(const CommandWords& command, const std::string& name) {
    for (const OptionWords& option : command.options)
        if (option.name == name) return &option;
    return nullptr;
}

// The split written again the one way it can be read: each option with its value after '=',
// then "--" and the operands.
std::vector<std::string> wordsOf(const CommandArguments& split, const CommandWords& command) {
    std::vector<std::string> words;
    for (const auto& [name, value] : split.options)
        words.push_back(optionNamed(command, name)->value.empty() ? name : name + "=" + value);
    // Help is a separate field of CommandArguments, not one of its options, so it is written back
    // as its own word.
    if (split.help) words.push_back("--help");
    // Every operand is written after the "--", which is the one form the second split must read
    // back the same.
    words.push_back("--");
    words.insert(words.end(), split.operands.begin(), split.operands.end());
    return words;
}

// Help is compared along with options and operands because wordsOf writes it separately.
bool sameSplit(const CommandArguments& a, const CommandArguments& b) {
    return a.options == b.options && a.operands == b.operands && a.help == b.help;
}

// Only the CheckOptions fields named here are compared.
bool sameOptions(const CheckOptions& a, const CheckOptions& b) {
    return a.help == b.help && a.file == b.file && a.entries == b.entries &&
           a.reportFolder == b.reportFolder && a.loadWait == b.loadWait && a.jobs == b.jobs &&
           a.retries == b.retries && a.compare == b.compare && a.expect == b.expect &&
           a.junitFile == b.junitFile;
}

// The split of `words`, checked: a refusal says why, a split reads back the same.
std::optional<CommandArguments> checkedSplit(const std::vector<std::string>& words,
                                             const CommandWords& command) {
    std::string error;
    const std::optional<CommandArguments> split = splitCommandArguments(words, command, error);
    if (!split) {
        // A refusal must always leave a message; an empty one aborts.
        if (error.empty()) std::abort();
        return std::nullopt;
    }
    // A success must leave the error text empty.
    if (!error.empty()) std::abort();
    for (const auto& [name, value] : split->options) {
        const OptionWords* option = optionNamed(command, name);
        // Every option in the split must be in the table, and an option whose table value is empty
        // must carry no value.
        if (!option || (option->value.empty() && !value.empty())) std::abort();
    }
    std::string again;
    const std::optional<CommandArguments> resplit =
        splitCommandArguments(wordsOf(*split, command), command, again);
    if (!resplit || !sameSplit(*split, *resplit)) std::abort();
    return split;
}

// Splits the words with the check command's table and then reads them with readCheckOptions;
// reading may refuse words that split, but a successful read requires a successful split.
void checkCheckOptions(const std::vector<std::string>& words) {
    const std::optional<CommandArguments> split = checkedSplit(words, checkCommandWords());
    std::string error;
    const std::optional<CheckOptions> options = readCheckOptions(words, error);
    if (!options) {
        if (error.empty()) std::abort();
        return;
    }
    using O = CheckOptions;
    if (!split || !error.empty()) std::abort();
    // Range checks: jobs from 1 to kMostJobsAnywhere, retries from 0 to kMaxRetries, and loadWait
    // from one second to kMaxTimeoutSeconds.
    if (options->jobs < 1 || options->jobs > quillo::commands::kMostJobsAnywhere || options->retries < 0 ||
        options->retries > O::kMaxRetries || options->loadWait < std::chrono::seconds(1) ||
        options->loadWait > std::chrono::seconds(O::kMaxTimeoutSeconds))
        std::abort();
    // A file must be set, and any expectation other than Nothing requires compare.
    if (options->file.empty() || (options->expect != O::Expect::Nothing && !options->compare))
        std::abort();
    // Operands are accepted only together with help.
    if (!options->help && !split->operands.empty()) std::abort();
    std::string again;
    const std::optional<CheckOptions> reread =
        readCheckOptions(wordsOf(*split, checkCommandWords()), again);
    // Reading the rewritten words must give the same options as reading the original words.
    if (!reread || !sameOptions(*options, *reread)) std::abort();
}

void checkOpenOptions(const std::vector<std::string>& words) {
    const std::optional<CommandArguments> split = checkedSplit(words, openCommandWords());
    std::string error;
    const std::optional<OpenOptions> options = readOpenOptions(words, error);
    if (!options) {
        if (error.empty()) std::abort();
        return;
    }
    if (!split || !error.empty()) std::abort();
    // With help set, the operands and the url are not checked.
    if (options->help) return;
    // Without help there must be exactly one operand, which becomes the url, and at most one
    // option.
    if (split->operands.size() != 1 || options->url != split->operands.front() ||
        split->options.size() > 1)
        std::abort();
    // The single option, when present, supplies the referrer through its value.
    if (!split->options.empty() && options->referrer != split->options.front().second) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillo::fuzz::FuzzInput input(data, size);
    std::vector<std::string> words;
    while (!input.empty() && words.size() < kMostWords) words.push_back(input.text());
    // The same words go to both commands, so each input tests both tables.
    checkCheckOptions(words);
    checkOpenOptions(words);
    return 0;
}

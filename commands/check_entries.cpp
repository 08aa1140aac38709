/*
 * Turns the spoof file into the entries a check runs. readCheckFile collects every line the loader
 * yields, pickEntries narrows them to the descriptions asked for, and prepareCheckEntry resolves
 * each one into a target and referrer, or a refusal. Failures come back as an empty result with
 * the reason in `error`. prepareCheckEntry instead catches a QuilloError and keeps its message as
 * the entry's refusal.
 */
#include "commands/check_entries.h"

#include <algorithm>

#include "base/quillo_error.h"
#include "browse/spoof_target.h"
#include "browse/web_address.h"
#include "catalogue/spoof_file.h"
#include "commands/check_progress.h"
#include "commands/command_arguments.h"

namespace quillo::commands {

std::optional<std::vector<SpoofLine>> readCheckFile(const std::string& path, std::string& error,
                                                    LineEnds ends) {
    std::vector<SpoofLine> lines;
    const auto append = [&lines](SpoofLine&& line) { lines.push_back(std::move(line)); };
    // Complete and Shortened both go on with whatever lines were appended. Only a missing or
    // incompletely read file is refused here, and after that an empty list.
    switch (loadSpoofFile(path, append, nullptr, ends)) {
        case LoadOutcome::Missing:
            error = "there is no spoof file " + path;
            return std::nullopt;
        case LoadOutcome::Incomplete:
            error = "the spoof file " + path + " could not be read in full";
            return std::nullopt;
        case LoadOutcome::Complete:
        case LoadOutcome::Shortened:
            break;
    }
    if (lines.empty()) {
        error = "the spoof file " + path + " holds no entry";
        return std::nullopt;
    }
    return lines;
}

namespace {

// "no entry is described as "echo page"; did you mean "Echo page"?", or the way to see them.
// The descriptions are the spoof file's: what a terminal would act on is shown as '?'.
std::string noSuchEntry(const std::vector<SpoofLine>& all, const std::string& description) {
    std::vector<std::string> descriptions;
    for (const SpoofLine& line : all) descriptions.push_back(line.description);
    // The candidates are every description in the file. When nearestWords finds none, the message
    // points to --list instead.
    std::vector<std::string> meant = nearestWords(description, descriptions);
    for (std::string& each : meant) each = "\"" + printableText(each) + "\"";
    const std::string guess = alternatives(meant);
    return "no entry is described as \"" + printableText(description) + "\"" +
           (guess.empty() ? " (--list prints the descriptions)" : "; did you mean " + guess + "?");
}

}  // namespace

std::optional<std::vector<SpoofLine>> pickEntries(const std::vector<SpoofLine>& all,
                                                  const std::vector<std::string>& descriptions,
                                                  std::string& error) {
    if (descriptions.empty()) return all;
    // Every description asked for must match some entry exactly; otherwise the first one that
    // matches none is reported and nothing is picked.
    for (const std::string& description : descriptions) {
        if (std::none_of(all.begin(), all.end(),
                         [&](const SpoofLine& line) { return line.description == description; })) {
            error = noSuchEntry(all, description);
            return std::nullopt;
        }
    }
    // Entries are picked in the file's order, not the order asked: asking for C then A in a file
    // of A, B, C gives A, C. A description asked twice picks its entry once, and every entry
    // sharing that description is picked.
    std::vector<SpoofLine> picked;
    for (const SpoofLine& line : all)
        if (std::find(descriptions.begin(), descriptions.end(), line.description) !=
            descriptions.end())
            picked.push_back(line);
    return picked;
}

CheckEntry prepareCheckEntry(const SpoofLine& line) {
    // The entry starts from the line's own target, which stays when spoofRequestFor throws, so the
    // refusal goes with the address the file holds.
    CheckEntry entry{line.description, line.target, {}, {}};
    try {
        const SpoofRequest request = spoofRequestFor(line.target, line.referrer);
        entry.target = request.target;
        entry.referrer = request.referrer;
    } catch (const QuilloError& e) {
        entry.refusal = e.what();
    }
    // Each later check runs only while no refusal is set, so the first reason found is the one
    // kept.
    if (entry.refusal.empty() && entry.target.empty())
        entry.refusal = "The entry has no target address";
    // A target no browser could load is the entry's own fault: it is not loaded, nor again.
    if (entry.refusal.empty()) entry.refusal = webTargetProblem(entry.target);
    return entry;
}

}  // namespace quillo::commands

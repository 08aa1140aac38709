/*
 * Parses `quillo open`'s words by the table openCommandWords returns. splitCommandArguments splits
 * them and notes --help, then readOpenOptions takes at most one --referer and exactly one URL.
 */
#include "commands/open_options.h"

namespace quillo::commands {
namespace {

constexpr char kReferer[] = "--referer";

}  // namespace

const CommandWords& openCommandWords() {
    static const CommandWords words{
        "open",
        "[--] URL",
        {{kReferer, "TEXT",
          "the referrer the window's requests carry; without it the referrer is empty, as for "
          "an entry with none",
          "It may be given once."}}};
    return words;
}

std::optional<OpenOptions> readOpenOptions(const std::vector<std::string>& words,
                                           std::string& error) {
    const std::optional<CommandArguments> arguments =
        splitCommandArguments(words, openCommandWords(), error);
    if (!arguments) return std::nullopt;
    OpenOptions options;
    options.help = arguments->help;
    // With --help, neither the URL nor the referrer is checked.
    if (options.help) return options;
    bool referrerGiven = false;
    for (const auto& [name, value] : arguments->options) {
        // Options other than --referer are passed over here.
        if (name != kReferer) continue;
        if (referrerGiven) {
            error = name + " is given more than once";
            return std::nullopt;
        }
        referrerGiven = true;
        options.referrer = value;
    }
    // An empty operand still counts as the one URL. No operands and several get different
    // messages.
    if (arguments->operands.size() != 1) {
        error = arguments->operands.empty() ? "no URL given (\"\" opens an empty window)"
                                            : "more than one URL given";
        return std::nullopt;
    }
    options.url = arguments->operands.front();
    return options;
}

}  // namespace quillo::commands

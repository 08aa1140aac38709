#include "commands/command_arguments.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace quillo::commands {
namespace {

constexpr char kHelp[] = "--help";
// A name given that begins this many letters of an option's, or more, is taken for that one.
constexpr size_t kShortestPrefix = 3;

const OptionWords* findOption(const CommandWords& command, const std::string& name) {
    for (const OptionWords& option : command.options)
        if (option.name == name) return &option;
    return nullptr;
}

bool given(const CommandArguments& arguments, const std::string& name) {
    for (const auto& option : arguments.options)
        if (option.first == name) return true;
    return false;
}

// How many letters must be inserted, deleted, changed, or swapped with the next one to make `a`
// into `b` (Damerau and Levenshtein's distance, each letter edited once).
size_t editDistance(std::string_view a, std::string_view b) {
    // Three rows of the table: the one being made, the one before it, and the one before that.
    std::vector<size_t> before2(b.size() + 1), before(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) before[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({before[j] + 1, row[j - 1] + 1, before[j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before2[j - 2] + 1);
        }
        std::swap(before2, before);
        std::swap(before, row);
    }
    return before[b.size()];
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Of `names`, those nearest to `given` by edit distance (their first `skip` letters and ASCII
// case aside), where at most one letter in `share` of the longer of the two differs; none when
// no name is that near.
std::vector<std::string> nearestNames(const std::string& given,
                                      const std::vector<std::string>& names, size_t share,
                                      size_t skip = 2) {
    std::vector<std::string> nearest;
    size_t least = std::string::npos;
    for (const std::string& name : names) {
        const std::string letters = lowerCase(name.substr(std::min(skip, name.size())));
        const size_t distance = editDistance(given, letters);
        if (distance > std::max(given.size(), letters.size()) / share || distance > least) continue;
        if (distance < least) nearest.clear();
        least = distance;
        if (std::find(nearest.begin(), nearest.end(), name) == nearest.end())
            nearest.push_back(name);
    }
    return nearest;
}

// The options of `command` (and --help) that the unknown `name` most likely meant, with case
// and the number of leading dashes left aside: those whose names it begins (by kShortestPrefix
// letters or more); else the nearest of those that begin with its first kShortestPrefix letters,
// where half the letters may differ ("--entries", "--entry"); else the nearest of all, where a
// third may ("--jbos", "--jobs"). None when no option is near enough.
std::vector<std::string> nearestOptions(const CommandWords& command, const std::string& name) {
    const std::string given =
        lowerCase(name.substr(std::min(name.find_first_not_of('-'), name.size())));
    std::vector<std::string> names = {kHelp};
    for (const OptionWords& option : command.options) names.push_back(option.name);
    const auto beginningWith = [&](size_t letters) {
        std::vector<std::string> begun;
        for (const std::string& each : names)
            if (each.compare(2, letters, given, 0, letters) == 0) begun.push_back(each);
        return begun;
    };
    if (given.size() >= kShortestPrefix) {
        const std::vector<std::string> begun = beginningWith(given.size());
        if (!begun.empty()) return begun;
        const std::vector<std::string> alike =
            nearestNames(given, beginningWith(kShortestPrefix), 2);
        if (!alike.empty()) return alike;
    }
    return nearestNames(given, names, 3);
}

// "unknown option --referrer; did you mean --referer?"
std::string unknownOption(const CommandWords& command, const std::string& name) {
    const std::vector<std::string> nearest = nearestOptions(command, name);
    return "unknown option " + name +
           (nearest.empty() ? "" : "; did you mean " + alternatives(nearest) + "?");
}

// "--a and --b": the options that go with `with`, in the usage's order.
std::string groupNames(const CommandWords& command, const std::string& with) {
    std::string names;
    for (const OptionWords& option : command.options) {
        if (option.with != with) continue;
        if (!names.empty()) names += " and ";
        names += option.name;
    }
    return names;
}

// An option given without the one it goes with, or beside another that goes with the same one.
bool refuseCombinations(const CommandWords& command, const CommandArguments& arguments,
                        std::string& error) {
    const OptionWords* earlier = nullptr;
    for (const auto& given_option : arguments.options) {
        const OptionWords* option = findOption(command, given_option.first);
        if (option->with.empty()) continue;
        if (earlier && earlier->with == option->with && earlier->name != option->name) {
            error = groupNames(command, option->with) + " cannot both be given";
            return false;
        }
        earlier = option;
    }
    for (const OptionWords& option : command.options) {
        if (option.with.empty() || !given(arguments, option.name) || given(arguments, option.with))
            continue;
        error = groupNames(command, option.with) + " need " + option.with;
        return false;
    }
    return true;
}

}  // namespace

std::optional<CommandArguments> splitCommandArguments(const std::vector<std::string>& words,
                                                      const CommandWords& command,
                                                      std::string& error) {
    CommandArguments split;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--") {
            split.operands.insert(split.operands.end(), words.begin() + i + 1, words.end());
            break;
        }
        // "-" alone is an operand, as in other programs; any other leading dash is an option.
        if (word.size() < 2 || word[0] != '-') {
            split.operands.push_back(word);
            continue;
        }
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const OptionWords* option = findOption(command, name);
        if (!option && name != kHelp) {
            error = unknownOption(command, name);
            return std::nullopt;
        }
        if (option && !option->value.empty()) {
            if (equals != std::string::npos) {
                split.options.emplace_back(name, word.substr(equals + 1));
            } else if (i + 1 < words.size()) {
                split.options.emplace_back(name, words[++i]);
            } else {
                error = name + " needs a value";
                return std::nullopt;
            }
            continue;
        }
        if (equals != std::string::npos) {
            error = name + " takes no value";
            return std::nullopt;
        }
        if (option)
            split.options.emplace_back(name, std::string());
        else
            split.help = true;
    }
    if (!refuseCombinations(command, split, error)) return std::nullopt;
    return split;
}

std::vector<std::string> nearestWords(const std::string& given,
                                      const std::vector<std::string>& words) {
    return nearestNames(lowerCase(given), words, 3, 0);
}

std::string alternatives(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

int refuseCommand(const char* command, const std::string& message) {
    std::fprintf(stderr, "quillo %s: %s\n", command, message.c_str());
    return 2;
}

}  // namespace quillo::commands

#include "commands/command_arguments.h"

#include <cstdio>

namespace quillo::commands {
namespace {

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
        if (!option && name != "--help") {
            error = "unknown option " + name;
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

int refuseCommand(const char* command, const std::string& message) {
    std::fprintf(stderr, "quillo %s: %s\n", command, message.c_str());
    return 2;
}

}  // namespace quillo::commands

#include "commands/command_arguments.h"

#include <cstdio>

namespace quillo::commands {

std::optional<CommandArguments> splitCommandArguments(const std::vector<std::string>& words,
                                                      const std::set<std::string>& valued,
                                                      const std::set<std::string>& flags,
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
        if (valued.count(name)) {
            if (equals != std::string::npos) {
                split.options.emplace_back(name, word.substr(equals + 1));
            } else if (i + 1 < words.size()) {
                split.options.emplace_back(name, words[++i]);
            } else {
                error = name + " needs a value";
                return std::nullopt;
            }
        } else if (flags.count(name)) {
            if (equals != std::string::npos) {
                error = name + " takes no value";
                return std::nullopt;
            }
            split.options.emplace_back(name, std::string());
        } else {
            error = "unknown option " + name;
            return std::nullopt;
        }
    }
    return split;
}

int refuseCommand(const char* command, const std::string& message) {
    std::fprintf(stderr, "quillo %s: %s\n", command, message.c_str());
    return 2;
}

bool asksForHelp(const CommandArguments& arguments) {
    for (const auto& option : arguments.options)
        if (option.first == "--help") return true;
    return false;
}

}  // namespace quillo::commands

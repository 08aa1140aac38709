// Writes the manual page's template with each command's synopsis and options filled in from
// the tables that the commands read and `quillo --help` prints, so that the three never
// disagree. A line `.\" quillo: <command> synopsis` or `.\" quillo: <command> options` of the
// template is replaced; every command's two lines must be there.
//   manual_page TEMPLATE OUTPUT

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/check_options.h"
#include "commands/command_arguments.h"
#include "commands/open_options.h"

namespace {

using quillo::commands::CommandWords;
using quillo::commands::OptionWords;

// Text as roff prints it: a backslash escaped, and every "-" a minus sign (an option's dash).
std::string roff(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

// A sentence of the table in roff: option names ("--compare") in bold, the option's own value
// name ("FILE") in italics, and the rest as it is (its hyphens are hyphens).
std::string sentence(const std::string& text, const std::string& valueName) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const bool wordStart = i == 0 || !isWordCharacter(text[i - 1]);
        size_t end = i;
        while (end < text.size() && isWordCharacter(text[end])) ++end;
        const std::string word = text.substr(i, end - i);
        if (wordStart && word.size() > 2 && word.compare(0, 2, "--") == 0) {
            out += "\\fB" + roff(word) + "\\fR";
            i = end;
        } else if (wordStart && !valueName.empty() && word == valueName) {
            out += "\\fI" + word + "\\fR";
            i = end;
        } else if (text[i] == '\\') {
            out += "\\e";
            ++i;
        } else {
            out += text[i++];
        }
    }
    // A line that starts with a dot or an apostrophe would be read as a request.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    // Each sentence on a line of its own, so that roff spaces sentences as sentences.
    for (size_t stop = out.find(". "); stop != std::string::npos; stop = out.find(". ", stop + 1))
        if (stop + 2 < out.size() && std::isupper(static_cast<unsigned char>(out[stop + 2])))
            out[stop + 1] = '\n';
    return out;
}

std::string synopsis(const CommandWords& command) {
    std::string out = ".B quillo " + roff(command.name) + "\n";
    for (const OptionWords& option : command.options) {
        if (!option.with.empty()) continue;
        std::string inner;
        for (const OptionWords& other : command.options)
            if (other.with == option.name) inner += (inner.empty() ? "" : " | ") + roff(other.name);
        const std::string repeat = option.repeated ? "..." : "";
        std::string close = "]" + repeat;
        if (!inner.empty()) close = "\n.RB [ " + inner + " ]" + close;
        if (option.value.empty())
            out += ".RB [ " + roff(option.name) + (inner.empty() ? " " : "") + close + "\n";
        else
            out += ".RB [ " + roff(option.name) + "\n.IR " + option.value + " " + close + "\n";
    }
    std::istringstream operands(command.operands);
    for (std::string word; operands >> word;) {
        if (word.size() > 2 && word.front() == '[' && word.back() == ']')
            out += ".RB [ " + roff(word.substr(1, word.size() - 2)) + " ]\n";
        else
            out += ".I " + word + "\n";
    }
    return out;
}

std::string options(const CommandWords& command) {
    std::string out;
    for (const OptionWords& option : command.options) {
        out += ".TP\n";
        if (option.value.empty())
            out += ".B " + roff(option.name) + "\n";
        else
            out += ".BI " + roff(option.name) + " \" " + option.value + "\"\n";
        std::string text = option.help;
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        text += ".";
        if (!option.manual.empty()) text += " " + option.manual;
        out += sentence(text, option.value) + "\n";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: manual_page TEMPLATE OUTPUT\n");
        return 2;
    }
    std::map<std::string, std::string> parts;
    for (const CommandWords* command :
         {&quillo::commands::openCommandWords(), &quillo::commands::checkCommandWords(),
          &quillo::commands::mergeCommandWords()}) {
        parts[".\\\" quillo: " + command->name + " synopsis"] = synopsis(*command);
        parts[".\\\" quillo: " + command->name + " options"] = options(*command);
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "manual_page: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string page;
    for (std::string line; std::getline(in, line);) {
        const auto part = parts.find(line);
        if (part == parts.end()) {
            page += line + "\n";
            continue;
        }
        page += part->second;
        parts.erase(part);
    }
    if (!parts.empty()) {
        std::fprintf(stderr, "manual_page: %s has no line %s\n", argv[1],
                     parts.begin()->first.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << page;
    out.close();
    if (!out) {
        std::fprintf(stderr, "manual_page: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

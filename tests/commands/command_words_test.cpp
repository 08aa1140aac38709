// The one table of each command's options: what `--help` prints of it keeps every word within
// its width, the synopsis shows each option once, and the table holds together (the manual
// page is written from it too, by dist/manual_page.cpp).

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/check_options.h"
#include "commands/command_arguments.h"
#include "commands/open_options.h"
#include "commands/usage.h"

namespace quillo::test {
namespace {

using namespace quillo::commands;

std::vector<const CommandWords*> commands() { return {&openCommandWords(), &checkCommandWords()}; }

std::vector<std::string> linesOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The words of `text`, one space between two.
std::string words(const std::string& text) {
    std::istringstream in(text);
    std::string joined;
    for (std::string word; in >> word;) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(CommandWords, EachTableHoldsTogether) {
    for (const CommandWords* command : commands()) {
        std::set<std::string> names;
        for (const OptionWords& option : command->options) names.insert(option.name);
        EXPECT_EQ(names.size(), command->options.size()) << command->name << ": a name twice";
        EXPECT_EQ(names.count("--help"), 0u) << command->name << ": every command has --help";
        for (const OptionWords& option : command->options) {
            EXPECT_EQ(option.name.rfind("--", 0), 0u) << option.name;
            // --help shows it as a phrase, the manual page as a sentence of its own.
            ASSERT_FALSE(option.help.empty()) << option.name;
            EXPECT_TRUE(std::islower(static_cast<unsigned char>(option.help.front())))
                << option.name;
            EXPECT_NE(option.help.back(), '.') << option.name;
            if (!option.manual.empty()) {
                EXPECT_EQ(option.manual.back(), '.') << option.name;
            }
            if (!option.with.empty()) {
                EXPECT_EQ(names.count(option.with), 1u) << option.name;
            }
        }
    }
}

TEST(CommandWords, TheHelpListsEveryOptionWithAllItsWordsWithinItsWidth) {
    constexpr size_t width = 60;  // narrower than --help's, so that every help wraps
    for (const CommandWords* command : commands()) {
        const std::string list = optionList(*command, width);
        std::string expected;
        for (const OptionWords& option : command->options)
            expected += " " + option.name + " " + option.value + " " + option.help;
        EXPECT_EQ(words(list), words(expected)) << command->name;
        // Each option starts a line of its own, and each help starts in one column, its later
        // lines under it.
        std::set<size_t> helpColumns;
        std::multiset<std::string> named;
        for (const std::string& line : linesOf(list)) {
            EXPECT_LE(line.size(), width) << line;
            const size_t text = line.find_first_not_of(' ');
            if (text != 2) {
                helpColumns.insert(text);
                continue;
            }
            const std::string name = line.substr(2, line.find(' ', 2) - 2);
            named.insert(name);
            const OptionWords* option = nullptr;
            for (const OptionWords& o : command->options)
                if (o.name == name) option = &o;
            ASSERT_TRUE(option) << line;
            const size_t after =
                2 + name.size() + (option->value.empty() ? 0 : 1 + option->value.size());
            helpColumns.insert(line.find_first_not_of(' ', after));
        }
        EXPECT_EQ(helpColumns.size(), 1u) << list;
        std::multiset<std::string> names;
        for (const OptionWords& option : command->options) names.insert(option.name);
        EXPECT_EQ(named, names) << list;
    }
}

TEST(CommandWords, TheSynopsisShowsEachOptionOnceWithTheOnesThatGoWithItInside) {
    const std::string check = commandSynopsis(checkCommandWords(), 7, 80);
    EXPECT_EQ(check.rfind("       quillo check [--file FILE] ", 0), 0u) << check;
    EXPECT_NE(check.find("[--entry DESCRIPTION]..."), std::string::npos) << check;
    EXPECT_NE(check.find("[--compare [--expect-difference | --expect-same]]"), std::string::npos)
        << check;
    for (const std::string& line : linesOf(check)) {
        EXPECT_LE(line.size(), 80u) << line;
        EXPECT_EQ(line.find_first_not_of(' '), line.rfind("       quillo check", 0) == 0 ? 7u : 20u)
            << line;
    }
    for (const OptionWords& option : checkCommandWords().options)
        EXPECT_EQ(count(check, option.name + (option.value.empty() ? "" : " " + option.value)), 1u)
            << option.name;
    EXPECT_EQ(commandSynopsis(openCommandWords(), 0, 80),
              "quillo open [--referer TEXT] [--] URL\n");
}

TEST(CommandWords, HelpIsAnsweredWhateverElseIsGiven) {
    std::string error;
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"--help"}, {"--help", "a", "b"}, {"--referer", "a", "--referer", "b", "--help"}}) {
        const std::optional<OpenOptions> options = readOpenOptions(words, error);
        ASSERT_TRUE(options) << error;
        EXPECT_TRUE(options->help);
    }
    const std::optional<OpenOptions> read = readOpenOptions({"--referer=r?x", "--", "-u"}, error);
    ASSERT_TRUE(read) << error;
    EXPECT_FALSE(read->help);
    EXPECT_EQ(read->referrer, "r?x");
    EXPECT_EQ(read->url, "-u");
    EXPECT_FALSE(readOpenOptions({"--help=yes"}, error));
    EXPECT_EQ(error, "--help takes no value");
}

// An unknown option names the ones it most likely meant, and none when no option is near.
TEST(CommandWords, AnUnknownOptionNamesTheNearestOptionWhenOneIsNear) {
    const struct {
        const CommandWords& command;
        std::string given;
        std::string suggested;  // empty: no suggestion
    } cases[] = {
        {openCommandWords(), "--referrer", "--referer"},  // a letter more
        {openCommandWords(), "--refferer", "--referer"},  // a letter changed
        {openCommandWords(), "--ref", "--referer"},       // its beginning
        {openCommandWords(), "--REFERER", "--referer"},   // case
        {openCommandWords(), "-referer", "--referer"},    // one dash
        {openCommandWords(), "--hlep", "--help"},         // two letters swapped
        {checkCommandWords(), "--jbos", "--jobs"},
        {checkCommandWords(), "--entries", "--entry"},  // not --retries, as near by letters
        {checkCommandWords(), "--report-dir", "--report"},
        {checkCommandWords(), "--expect-diference", "--expect-difference"},
        {checkCommandWords(), "--exp",
         "--expect-status, --expect-params-kept, --expect-difference or --expect-same"},
        {checkCommandWords(), "--referrer", ""},  // nothing in check is near it
        {checkCommandWords(), "--xyz", ""},
        {checkCommandWords(), "--re", ""},  // too short to begin one
        {checkCommandWords(), "-h", ""},
        {checkCommandWords(), "---", ""},  // no letters at all
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(splitCommandArguments({c.given}, c.command, error)) << c.given;
        EXPECT_EQ(error, "unknown option " + c.given +
                             (c.suggested.empty() ? "" : "; did you mean " + c.suggested + "?"));
    }
}

}  // namespace
}  // namespace quillo::test

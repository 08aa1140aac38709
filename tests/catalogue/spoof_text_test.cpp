/*
 * Tests the text-only spoof helpers. splitSpoofLine cuts a line into description, target and
 * referrer at its first two ';'. forEachSpoofLine breaks the data into lines, trims them, skips
 * blank ones and stops at byte 26. joinSpoofLine writes the three fields back with separators.
 */
#include "catalogue/spoof_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo::test {
namespace {

std::vector<std::string> entriesOf(const std::string& data) {
    std::vector<std::string> entries;
    // Uses the same description|target|referrer flattening as the file tests.
    forEachSpoofLine(data, [&](SpoofLine&& line) {
        entries.push_back(line.description + "|" + line.target + "|" + line.referrer);
    });
    return entries;
}

TEST(SplitSpoofLine, SplitsAtTheFirstTwoSeparators) {
    struct Case {
        std::string line, description, target, referrer;
    };
    // With one separator the text after it is the referrer and the target is empty; with none the
    // whole line is the referrer. Spaces inside fields are kept.
    const Case cases[] = {
        {"d;t;r", "d", "t", "r"}, {"d;t;r;x", "d", "t", "r;x"},
        {"d;t", "d", "", "t"},    {"text without a separator", "", "", "text without a separator"},
        {";;", "", "", ""},       {"d;;r", "d", "", "r"},
        {";t;", "", "t", ""},     {"a b ; t ;r ", "a b ", " t ", "r "},
    };
    for (const Case& c : cases) {
        SpoofLine line = splitSpoofLine(c.line);
        EXPECT_EQ(line.description, c.description) << c.line;
        EXPECT_EQ(line.target, c.target) << c.line;
        EXPECT_EQ(line.referrer, c.referrer) << c.line;
    }
}

TEST(ForEachSpoofLine, LineEndsTrimAndBlankLines) {
    struct Case {
        const char* name;
        std::string data;
        std::vector<std::string> entries;
    };
    // A line ends at CR or CR LF but not at LF alone. CR CR LF yields an empty line, which is then
    // skipped. Only the ends of a line are trimmed, of spaces, control bytes and NUL; bytes above
    // 127 stay. At byte 26, "d;e" still forms an entry with one separator, giving d||e.
    const Case cases[] = {
        {"empty file", "", {}},
        {"CR LF", "a;b;c\r\nd;e;f\r\n", {"a|b|c", "d|e|f"}},
        {"CR alone", "a;b;c\rd;e;f\r", {"a|b|c", "d|e|f"}},
        {"no line end at the end", "a;b;c\r\nd;e;f", {"a|b|c", "d|e|f"}},
        {"LF alone stays in the line", "a;b;c\nd;e;f\n", {"a|b|c\nd;e;f"}},
        {"CR CR LF is an empty line between", "a;b;c\r\r\nd;e;f", {"a|b|c", "d|e|f"}},
        {"blank lines skipped", "\r\n   \r\n\t\t\r\na;b;c\r\n \r\n", {"a|b|c"}},
        {"trimmed at both ends", " \t a ; b ; c \x01\x1f\r\n", {"a | b | c"}},
        {"byte 26 ends the data", "a;b;c\r\nd;e\x1a;f\r\ng;h;i\r\n", {"a|b|c", "d||e"}},
        {"byte 26 at the start",
         "\x1a"
         "a;b;c\r\n",
         {}},
        {"byte-order mark kept",
         "\xEF\xBB\xBF"
         "a;b;c",
         {"\xEF\xBB\xBF"
          "a|b|c"}},
        {"NUL is trimmed at the ends only",
         std::string("\0a;b\0;c\0", 8),
         {std::string("a|b\0|c", 6)}},
        {"bytes above 127 are not blanks", "\xA0\xE9;t;r\xFF", {"\xA0\xE9|t|r\xFF"}},
    };
    for (const Case& c : cases) EXPECT_EQ(entriesOf(c.data), c.entries) << c.name;
}

TEST(JoinSpoofLine, JoinsWithSeparators) {
    EXPECT_EQ(joinSpoofLine("d", "t", "r"), "d;t;r");
    // Empty fields still produce both separators, matching the ";;" case that splits back to three
    // empty fields.
    EXPECT_EQ(joinSpoofLine("", "", ""), ";;");
    // A description holding ';' does not come back as it was: the file has no escaping.
    EXPECT_EQ(entriesOf(joinSpoofLine("a;b", "t", "r")), (std::vector<std::string>{"a|b|t;r"}));
}

}  // namespace
}  // namespace quillo::test

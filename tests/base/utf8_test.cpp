#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace quillo::test {
namespace {

TEST(Utf8, TheSequenceLengthIsThatOfAWellFormedSequenceOnly) {
    const struct {
        std::string bytes;
        size_t length;
    } cases[] = {
        {"a", 1},
        {std::string(1, '\0'), 1},
        {"\x7F", 1},
        {"\xC3\xA9", 2},          // é
        {"\xC2\x80", 2},          // the least two-byte one
        {"\xE2\x82\xAC", 3},      // €
        {"\xE0\xA0\x80", 3},      // the least three-byte one
        {"\xED\x9F\xBF", 3},      // U+D7FF, just below the surrogates
        {"\xEE\x80\x80", 3},      // U+E000, just above them
        {"\xF0\x9F\x98\x80", 4},  // 😀
        {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF, the last code point
        {"\xC3\xA9x", 2},         // what follows is not counted
        // Overlong forms.
        {"\xC0\x80", 0},
        {"\xC1\xBF", 0},
        {"\xE0\x9F\xBF", 0},
        {"\xF0\x8F\xBF\xBF", 0},
        // Surrogates, and past U+10FFFF.
        {"\xED\xA0\x80", 0},
        {"\xED\xBF\xBF", 0},
        {"\xF4\x90\x80\x80", 0},
        {"\xF5\x80\x80\x80", 0},
        {"\xFF", 0},
        // Continuation bytes alone, and sequences cut short or broken.
        {"\x80", 0},
        {"\xBF", 0},
        {"\xC3", 0},
        {"\xE2\x82", 0},
        {"\xF0\x9F\x98", 0},
        {"\xC3x", 0},
        {"\xE2\x82x", 0},
        {"\xF0\x9F\x98x", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8SequenceLength(c.bytes), c.length) << c.bytes;
    // The position counts: the same bytes, further in.
    EXPECT_EQ(utf8SequenceLength("ab\xE2\x82\xAC", 2), 3u);
    EXPECT_EQ(utf8SequenceLength("ab\xE2\x82\xAC", 3), 0u);
}

TEST(Utf8, ACodePointIsWrittenAndReadBackTheSame) {
    const struct {
        char32_t codePoint;
        std::string bytes;
    } cases[] = {
        {U'a', "a"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        std::string written = "x";
        appendUtf8(written, c.codePoint);
        EXPECT_EQ(written, "x" + c.bytes) << std::hex << c.codePoint;
        ASSERT_EQ(utf8SequenceLength(c.bytes), c.bytes.size()) << std::hex << c.codePoint;
        EXPECT_EQ(utf8CodePoint(c.bytes), c.codePoint) << std::hex << c.codePoint;
    }
}

TEST(Utf8, ACutNeverFallsInsideACharacter) {
    const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
    const struct {
        std::string text;
        size_t limit;
        size_t kept;
    } cases[] = {
        {"abc", 5, 3},  // short enough: all of it
        {"abc", 3, 3},
        {"abcd", 3, 3},
        {"", 0, 0},
        {"a", 0, 0},
        // A cut at each byte of each length of sequence: before it, or after it whole.
        {"ab" + e + "c", 2, 2},
        {"ab" + e + "c", 3, 2},
        {"ab" + e + "c", 4, 4},
        {"ab" + euro + "c", 3, 2},
        {"ab" + euro + "c", 4, 2},
        {"ab" + euro + "c", 5, 5},
        {"ab" + smile + "c", 3, 2},
        {"ab" + smile + "c", 4, 2},
        {"ab" + smile + "c", 5, 2},
        {"ab" + smile + "c", 6, 6},
        {smile + "c", 3, 0},
        {smile + smile, 4, 4},
        {smile + smile, 7, 4},
        // Bytes that are not UTF-8: four or more continuation bytes are no character.
        {std::string(10, '\x80'), 5, 5},
        {"a" + std::string(5, '\x80'), 4, 4},
        {"a" + std::string(5, '\x80'), 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8CutLength(c.text, c.limit), c.kept) << c.text << " at " << c.limit;
}

}  // namespace
}  // namespace quillo::test

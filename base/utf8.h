#pragma once

#include <string>
#include <string_view>

namespace quillo {

// Whether `byte` continues a UTF-8 sequence (10xxxxxx) instead of starting a character.
constexpr bool isUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at `at` in `text`, or 0
// when none does: a continuation byte, a sequence cut short, an overlong form, a surrogate
// (U+D800..U+DFFF), a code point above U+10FFFF, the bytes C0, C1 and F5..FF. `at` is before
// the end of `text`.
size_t utf8SequenceLength(std::string_view text, size_t at = 0);

// The code point of `sequence`, one well-formed sequence as utf8SequenceLength measures it.
char32_t utf8CodePoint(std::string_view sequence);

// Appends the UTF-8 sequence of `codePoint` (at most U+10FFFF) to `out`.
void appendUtf8(std::string& out, char32_t codePoint);

// The length to cut `text` to so that it keeps at most `limit` bytes and no character is cut in
// two: `limit`, or less where the byte at `limit` continues the character before it (by up to
// three bytes, the most a character has). Bytes that are not UTF-8 are cut at `limit`.
size_t utf8CutLength(std::string_view text, size_t limit);

}  // namespace quillo

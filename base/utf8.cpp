/*
 * Checks, decodes, encodes and cuts UTF-8 by hand. utf8CodePoint trusts that its input has passed
 * utf8SequenceLength, and utf8CutLength backs up from a byte limit to the start of a character.
 */
#include "base/utf8.h"

namespace quillo {
namespace {

// The most continuation bytes one character has.
constexpr size_t kMostContinuations = 3;

}  // namespace

size_t utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const size_t left = text.size() - at;
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length;
    // The range of the second byte; it is narrower after the leads that could start an overlong
    // form, a surrogate or a code point past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    // E0 9F BF would be an overlong U+07FF and is refused by the raised low bound; ED A0 80 would
    // be the surrogate U+D800 and F4 90 80 80 is U+110000, both refused by the lowered high bound.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (!isUtf8Continuation(static_cast<char>(byte(i)))) return 0;
    return length;
}

char32_t utf8CodePoint(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) return lead;
    // The lead keeps 7 minus length bits: for C3 A9 the mask 0x1F leaves 3, and (3 << 6) | 0x29
    // then gives 0xE9.
    char32_t codePoint = lead & (0x7F >> sequence.size());
    for (size_t i = 1; i < sequence.size(); ++i)
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    return codePoint;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    const auto add = [&](char32_t byte) { out += static_cast<char>(byte); };
    if (codePoint < 0x80) {
        add(codePoint);
    } else if (codePoint < 0x800) {
        add(0xC0 | (codePoint >> 6));
        add(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        add(0xE0 | (codePoint >> 12));
        add(0x80 | ((codePoint >> 6) & 0x3F));
        add(0x80 | (codePoint & 0x3F));
    } else {
        add(0xF0 | (codePoint >> 18));
        add(0x80 | ((codePoint >> 12) & 0x3F));
        add(0x80 | ((codePoint >> 6) & 0x3F));
        add(0x80 | (codePoint & 0x3F));
    }
}

size_t utf8CutLength(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    // Starts at the byte at `limit`, the first one dropped: with 61 C3 A9 and limit 2 that byte
    // continues a character, so the cut moves back to 1.
    for (size_t back = 0; back <= kMostContinuations && back <= limit; ++back)
        if (!isUtf8Continuation(text[limit - back])) return limit - back;
    return limit;
}

}  // namespace quillo

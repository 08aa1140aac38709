/*
 * Parses a header block into name/value pairs and rejects the whole block at the first malformed
 * line. isToken checks each name against the HTTP token characters.
 */
#include "browse/header_block.h"

#include "base/line_breaks.h"

namespace quillo {
namespace {

// A header name is one HTTP token: letters, digits and !#$%&'*+-.^_`|~ only.
bool isToken(std::string_view name) {
    static const std::string_view kPunctuation = "!#$%&'*+-.^_`|~";
    if (name.empty()) return false;
    for (char c : name) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && kPunctuation.find(c) == std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

std::optional<std::vector<HeaderLine>> parseHeaderBlock(std::string_view block) {
    std::vector<HeaderLine> lines;
    while (!block.empty()) {
        size_t end = block.find("\r\n");
        // A last line without CR LF, such as "A: b" on its own, fails the whole block rather than
        // being kept as a header.
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view line = block.substr(0, end);
        block.remove_prefix(end + 2);
        // Only a colon followed by a space splits the line. "A:b" fails, and the first ": " wins,
        // so a value may itself hold ": ".
        size_t colon = line.find(": ");
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 2);
        if (!isToken(name) || holdsLineBreakOrNul(value)) return std::nullopt;
        lines.push_back({std::string(name), std::string(value)});
    }
    return lines;
}

}  // namespace quillo

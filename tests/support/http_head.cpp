/*
 * Parses raw HTTP request heads with CRLF line ends. The target is the middle word of the first
 * line. Header values are gathered from each later line whose name before the first colon matches
 * case-insensitively. The helpers work on views into the caller's text and copy only the results.
 */
#include "tests/support/http_head.h"

namespace quillo::test {
namespace {

std::string_view firstLine(std::string_view head) {
    size_t end = head.find("\r\n");
    return end == std::string_view::npos ? head : head.substr(0, end);
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Case folding covers ASCII letters only, so other bytes must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string requestTarget(std::string_view head) {
    std::string_view line = firstLine(head);
    size_t first = line.find(' ');
    if (first == std::string_view::npos) return {};
    size_t second = line.find(' ', first + 1);
    // A missing second space, or two adjacent spaces, both yield an empty target.
    if (second == std::string_view::npos || second == first + 1) return {};
    return std::string(line.substr(first + 1, second - first - 1));
}

std::vector<std::string> headerValues(std::string_view head, std::string_view name) {
    std::vector<std::string> values;
    size_t start = head.find("\r\n");
    while (start != std::string_view::npos) {
        // This skips the CRLF that ended the previous line, so the request line itself is never
        // treated as a header.
        start += 2;
        size_t end = head.find("\r\n", start);
        std::string_view line = head.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        size_t colon = line.find(':');
        if (colon != std::string_view::npos && sameIgnoringCase(line.substr(0, colon), name))
            values.emplace_back(trimBlanks(line.substr(colon + 1)));
        // When npos follows the last line the loop ends, so a head without a final CRLF still has
        // its last line read.
        start = end;
    }
    return values;
}

}  // namespace quillo::test

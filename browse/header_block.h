#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

// The header block of a spoof, as Quillo hands it to the browser helper: whole header lines,
// each ending in CR LF ("Referer: http://a.example/\r\n").
struct HeaderLine {
    std::string name;
    std::string value;
};
// Splits a header block into its lines ("Name: value\r\n"). Returns nothing when a line is
// not of that form, when a name is not an HTTP token, or when a value holds CR, LF or NUL.
std::optional<std::vector<HeaderLine>> parseHeaderBlock(std::string_view block);

}  // namespace quillo

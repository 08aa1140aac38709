#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillo {

// One line of spoofs.txt, split into its three fields.
struct SpoofLine {
    std::string description;
    std::string target;
    std::string referrer;
};

// Line ends on reading: CR, or CR LF. A lone LF stays in the line's text; byte 26 ends the data.
// Each line is trimmed of bytes 0..32 at both ends, blank lines are skipped, and every other
// line is split into one entry.
void forEachSpoofLine(std::string_view data, const std::function<void(SpoofLine&&)>& visit);

// The text before the first ';' is the description, the text between it and the next ';' the
// target, the rest the referrer. A line with one ';' has an empty target; a line with none is
// all referrer.
SpoofLine splitSpoofLine(std::string_view line);

// The line written for one entry: description ';' target ';' referrer.
std::string joinSpoofLine(const std::string& description, const std::string& target,
                          const std::string& referrer);

}  // namespace quillo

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

// Which bytes end a line on reading. The spoof file's own rule: CR, or CR LF, and a lone LF stays
// in the line's text. Any: LF, CR LF or CR, as a shell's text file ends its lines (a list for
// `quillo check --file`).
enum class LineEnds { SpoofFile, Any };

// Lines end by `ends`; byte 26 ends the data. Each line is trimmed of bytes 0..32 at both ends,
// blank lines are skipped, and every other line is split into one entry.
void forEachSpoofLine(std::string_view data, const std::function<void(SpoofLine&&)>& visit,
                      LineEnds ends = LineEnds::SpoofFile);

// The text before the first ';' is the description, the text between it and the next ';' the
// target, the rest the referrer. A line with one ';' has an empty target; a line with none is
// all referrer.
SpoofLine splitSpoofLine(std::string_view line);

// The line written for one entry: description ';' target ';' referrer.
std::string joinSpoofLine(const std::string& description, const std::string& target,
                          const std::string& referrer);

}  // namespace quillo

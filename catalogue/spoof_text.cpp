/*
 * Parses and builds the semicolon-separated lines of the spoof file. forEachSpoofLine cuts the
 * data at the first byte 26 and walks it line by line by the chosen line ends. It trims each line,
 * skips blank ones, and passes the rest through splitSpoofLine to the visitor. joinSpoofLine
 * builds the line form for writing.
 */
#include "catalogue/spoof_text.h"

namespace quillo {
namespace {

constexpr char kEndOfData = 26;

bool isTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view trim(std::string_view line) {
    size_t first = 0;
    while (first < line.size() && isTrimmed(line[first])) ++first;
    size_t last = line.size();
    while (last > first && isTrimmed(line[last - 1])) --last;
    return line.substr(first, last - first);
}

}  // namespace

SpoofLine splitSpoofLine(std::string_view line) {
    SpoofLine fields;
    // Only the first two ';' split the line: "a;b;c;d" gives description a, target b, and referrer
    // "c;d".
    size_t first = line.find(';');
    if (first != std::string_view::npos) {
        fields.description = std::string(line.substr(0, first));
        line.remove_prefix(first + 1);
    }
    size_t second = line.find(';');
    if (second != std::string_view::npos) {
        fields.target = std::string(line.substr(0, second));
        line.remove_prefix(second + 1);
    }
    fields.referrer = std::string(line);
    return fields;
}

void forEachSpoofLine(std::string_view data, const std::function<void(SpoofLine&&)>& visit,
                      LineEnds ends) {
    // With no byte 26, find returns npos and substr keeps all the data.
    data = data.substr(0, data.find(kEndOfData));
    // With SpoofFile only CR ends a line, so a lone LF stays inside the line and is trimmed only
    // where it sits at an edge.
    const std::string_view lineEnd = ends == LineEnds::SpoofFile ? "\r" : "\r\n";
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find_first_of(lineEnd, start);
        if (end == std::string_view::npos) end = data.size();
        std::string_view line = trim(data.substr(start, end - start));
        // Past the line end, the LF of a CR LF too, or past the end of the data.
        const bool cr = end < data.size() && data[end] == '\r';
        start = end + 1;
        // A CR followed by LF counts as one end, so "a\r\nb" gives two lines with no blank one
        // between them.
        if (cr && start < data.size() && data[start] == '\n') ++start;
        if (!line.empty()) visit(splitSpoofLine(line));
    }
}

std::string joinSpoofLine(const std::string& description, const std::string& target,
                          const std::string& referrer) {
    std::string line;
    // Reserved for the three fields and both separators, so the appends never reallocate.
    line.reserve(description.size() + target.size() + referrer.size() + 2);
    line.append(description).append(1, ';').append(target).append(1, ';').append(referrer);
    return line;
}

}  // namespace quillo

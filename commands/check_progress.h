#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::commands {

// The progress line of `quillo check` on a terminal: entries done of the total and the entries
// under way, redrawn in place. Where standard output is not a terminal it prints nothing.
class CheckProgress {
public:
    CheckProgress(std::FILE* out, size_t total);

    // The entry at `index` of the list is under way, and then done.
    void started(size_t index, const std::string& description);
    void finished(size_t index);
    // Clears the line, so that the summary stands alone.
    void clear();

private:
    void draw();

    std::FILE* out_;
    bool terminal_;
    size_t total_;
    size_t done_ = 0;
    std::map<size_t, std::string> underWay_;  // by index: the longest under way first
};

// "12/80 done, 3 under way: first, second, third", as much of it as `width` characters take
// (at least the counts, the descriptions cut with "...").
std::string progressLine(size_t done, size_t total, const std::vector<std::string>& underWay,
                         size_t width);

// `text` as the progress line shows it: characters a terminal would act on (C0 and C1 control
// characters, DEL) and bytes that are not UTF-8 become '?'.
std::string printableText(std::string_view text);

}  // namespace quillo::commands

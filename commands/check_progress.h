#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quillo::commands {

// The progress line of `quillo check` on a terminal: entries done of the total and the entry
// last started, redrawn in place. Where standard output is not a terminal it prints nothing.
class CheckProgress {
public:
    CheckProgress(std::FILE* out, size_t total);

    void started(const std::string& description);
    void finished();
    // Clears the line, so that the summary stands alone.
    void clear();

private:
    void draw();

    std::FILE* out_;
    bool terminal_;
    size_t total_;
    size_t done_ = 0;
    std::string current_;
};

// `text` as the progress line shows it: characters a terminal would act on (C0 and C1 control
// characters, DEL) and bytes that are not UTF-8 become '?'.
std::string printableText(std::string_view text);

}  // namespace quillo::commands

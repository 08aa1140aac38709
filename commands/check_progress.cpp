#include "commands/check_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <string_view>

#include "base/utf8.h"

namespace quillo::commands {
namespace {

constexpr size_t kFallbackWidth = 80;
constexpr char kClearLine[] = "\r\033[K";

size_t terminalWidth(std::FILE* out) {
    winsize size{};
    return ::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col
                                                                             : kFallbackWidth;
}

// A control character moves the cursor or starts an escape on a terminal: the C0 ones and DEL,
// and the C1 ones (U+0080 to U+009F; U+009B is CSI, as ESC [ is).
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// Cuts `line` to at most `characters` characters, at a character's boundary.
void cutToCharacters(std::string& line, size_t characters) {
    size_t seen = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (isUtf8Continuation(line[i])) continue;
        if (seen++ == characters) {
            line.resize(i);
            return;
        }
    }
}

}  // namespace

// A description's characters that a terminal would act on, and bytes that are not UTF-8, are
// shown as '?'. The rest stays as it is.
std::string printableText(std::string_view text) {
    std::string shown;
    while (!text.empty()) {
        const size_t length = utf8SequenceLength(text);
        if (length == 0 || isControl(utf8CodePoint(text.substr(0, length))))
            shown += '?';
        else
            shown.append(text.substr(0, length));
        text.remove_prefix(length ? length : 1);
    }
    return shown;
}

CheckProgress::CheckProgress(std::FILE* out, size_t total)
    : out_(out), terminal_(::isatty(::fileno(out)) == 1), total_(total) {}

void CheckProgress::started(const std::string& description) {
    current_ = printableText(description);
    draw();
}

void CheckProgress::finished() {
    ++done_;
    draw();
}

void CheckProgress::clear() {
    if (!terminal_) return;
    std::fputs(kClearLine, out_);
    std::fflush(out_);
}

void CheckProgress::draw() {
    if (!terminal_) return;
    std::string line = std::to_string(done_) + "/" + std::to_string(total_) + " done";
    if (done_ < total_) line += ", checking: " + current_;
    // A line longer than the terminal would wrap, and the next one could not redraw it.
    cutToCharacters(line, terminalWidth(out_) - 1);
    std::fputs(kClearLine, out_);
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
}

}  // namespace quillo::commands

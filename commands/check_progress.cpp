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

std::string progressLine(size_t done, size_t total, const std::vector<std::string>& underWay,
                         size_t width) {
    std::string line = std::to_string(done) + "/" + std::to_string(total) + " done";
    if (!underWay.empty()) {
        line += ", " + std::to_string(underWay.size()) + " under way:";
        for (size_t i = 0; i < underWay.size(); ++i) line += (i ? ", " : " ") + underWay[i];
    }
    // A line as wide as the terminal or wider would wrap, and the next one could not redraw it.
    size_t characters = 0;
    for (char c : line) characters += !isUtf8Continuation(c);
    if (characters >= width && width > 4) {
        cutToCharacters(line, width - 4);
        line += "...";
    }
    return line;
}

CheckProgress::CheckProgress(std::FILE* out, size_t total)
    : out_(out), terminal_(::isatty(::fileno(out)) == 1), total_(total) {}

void CheckProgress::started(size_t index, const std::string& description) {
    underWay_[index] = printableText(description);
    draw();
}

void CheckProgress::finished(size_t index) {
    underWay_.erase(index);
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
    std::vector<std::string> underWay;
    for (const auto& [index, description] : underWay_) underWay.push_back(description);
    const std::string line = progressLine(done_, total_, underWay, terminalWidth(out_));
    std::fputs(kClearLine, out_);
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
}

}  // namespace quillo::commands

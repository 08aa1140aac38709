#include "commands/check_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <string_view>

namespace quillo::commands {
namespace {

constexpr size_t kFallbackWidth = 80;
constexpr char kClearLine[] = "\r\033[K";

size_t terminalWidth(std::FILE* out) {
    winsize size{};
    return ::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col
                                                                             : kFallbackWidth;
}

// The length of the UTF-8 character that starts `text`, and its code point; 0 when the bytes
// there are not one (a stray byte, a sequence cut short, too long a form, a surrogate).
size_t utf8Character(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xc2 && lead <= 0xdf ? 2
                    : lead >= 0xe0 && lead <= 0xef ? 3
                    : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                   : 0;
    if (length == 0 || length > text.size()) return 0;
    codePoint = length == 1 ? lead : lead & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3f);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kLeast[length] || codePoint > 0x10ffff ||
        (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;
    return length;
}

// A control character moves the cursor or starts an escape on a terminal: the C0 ones and DEL,
// and the C1 ones (U+0080 to U+009F; U+009B is CSI, as ESC [ is).
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// Cuts `line` to at most `characters` characters, at a character's boundary.
void cutToCharacters(std::string& line, size_t characters) {
    size_t seen = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xc0) == 0x80) continue;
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
        char32_t c = 0;
        const size_t length = utf8Character(text, c);
        if (length == 0 || isControl(c))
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

#include "ui/check_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace quillo::ui {
namespace {

constexpr size_t kFallbackWidth = 80;
constexpr char kClearLine[] = "\r\033[K";

size_t terminalWidth(std::FILE* out) {
    winsize size{};
    return ::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col
                                                                             : kFallbackWidth;
}

// A description's bytes that would move the cursor or start an escape are shown as '?'.
std::string printable(const std::string& text) {
    std::string shown;
    for (char c : text) shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return shown;
}

}  // namespace

CheckProgress::CheckProgress(std::FILE* out, size_t total)
    : out_(out), terminal_(::isatty(::fileno(out)) == 1), total_(total) {}

void CheckProgress::started(const std::string& description) {
    current_ = printable(description);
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
    const size_t width = terminalWidth(out_);
    if (line.size() >= width) line.resize(width - 1);
    std::fputs(kClearLine, out_);
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
}

}  // namespace quillo::ui

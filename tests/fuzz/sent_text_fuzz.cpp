// Any spoof's log (every text of its hops and landing the input's): a window's "What was sent"
// is printable ASCII and line breaks only; each of a hop's lines is printable ASCII; and
// escapedBytes is read back, byte for byte, as the bytes it escaped.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "browse/hop_text.h"
#include "browse/quillo_browser/sent_text.h"
#include "tests/fuzz/record_input.h"

namespace {

bool printable(const std::string& text, bool lineBreaks) {
    for (const char c : text)
        if (!(c >= 0x20 && c < 0x7f) && !(lineBreaks && c == '\n')) return false;
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes that `escaped` stands for; none when it is not what escapedBytes writes.
std::optional<std::string> unescaped(const std::string& escaped) {
    std::string bytes;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            bytes += escaped[i];
        } else if (i + 1 < escaped.size() && escaped[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (i + 3 < escaped.size() && escaped[i + 1] == 'x' &&
                   hexDigit(escaped[i + 2]) >= 0 && hexDigit(escaped[i + 3]) >= 0) {
            bytes += static_cast<char>(hexDigit(escaped[i + 2]) * 16 + hexDigit(escaped[i + 3]));
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillo::fuzz::FuzzInput input(data, size);
    quillo::fuzz::RecordInput read(input, false);
    quillo::SpoofLog log;
    log.stage = static_cast<quillo::SpoofLog::Stage>(input.number(5));
    log.navigatedAway = input.flag();
    read.fill(log);

    if (!printable(quillo::sentText(log), true)) std::abort();
    for (const quillo::SpoofHop& hop : log.hops) {
        for (const std::string& line : quillo::hopLines(hop))
            if (!printable(line, false)) std::abort();
        const std::string escaped = quillo::escapedBytes(hop.address);
        if (!printable(escaped, false) || unescaped(escaped) != hop.address) std::abort();
    }
    const std::string rest = input.rest();
    if (unescaped(quillo::escapedBytes(rest)) != rest) std::abort();
    return 0;
}

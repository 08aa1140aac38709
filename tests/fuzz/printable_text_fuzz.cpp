// Any bytes as an entry's description on the progress line: what is shown is UTF-8 with no C0
// or C1 control character and no DEL, one character for each character or stray byte of the
// input, and a description that has none of those is shown as it is.
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/check_progress.h"

namespace {

bool isControl(gunichar c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// The characters of valid UTF-8 `text`, none of them a control; -1 when there is one.
long printableCharacters(const std::string& text) {
    long count = 0;
    for (const char* at = text.c_str(); at < text.c_str() + text.size();
         at = g_utf8_next_char(at), ++count)
        if (isControl(g_utf8_get_char(at))) return -1;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string shown = quillo::commands::printableText(bytes);
    if (!g_utf8_validate_len(shown.data(), shown.size(), nullptr)) std::abort();
    const long characters = printableCharacters(shown);
    if (characters < 0) std::abort();
    // Each character of the input is one of what is shown, and so is each stray byte.
    long units = 0;
    for (const char* at = bytes.data(); at < bytes.data() + size;) {
        const gunichar c = g_utf8_get_char_validated(at, bytes.data() + size - at);
        at += c < 0x110000 && c != 0 ? g_utf8_skip[static_cast<unsigned char>(*at)] : 1;
        ++units;
    }
    if (characters != units) std::abort();
    if (g_utf8_validate_len(bytes.data(), size, nullptr) && printableCharacters(bytes) >= 0 &&
        shown != bytes)
        std::abort();
    return 0;
}

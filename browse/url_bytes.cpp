/*
 * Percent-encodes every byte of 128 and above, after refusing text that holds a line break or NUL.
 */
#include "browse/url_bytes.h"

#include "base/line_breaks.h"
#include "base/quillo_error.h"

namespace quillo {

std::string encodeHighBytes(std::string_view text, const char* refusal) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    // Checked before encoding, so a refused text yields nothing.
    if (holdsLineBreakOrNul(text)) throw QuilloError(refusal);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 128) {
            encoded += '%';
            // High half of the byte, then low: 0xE9 becomes "%E9".
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

}  // namespace quillo

/*
 * Gives the encoded Referer value alone, without header name or line end.
 */
#include "browse/referer_value.h"

#include "browse/url_bytes.h"

namespace quillo {

std::string refererValue(const std::string& cut) {
    return encodeHighBytes(
        cut, "The referrer holds a line break or a NUL character, so it cannot be sent");
}

}  // namespace quillo

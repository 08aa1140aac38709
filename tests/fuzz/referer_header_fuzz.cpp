// Any bytes as a referrer: the header is refused, or it is one line whose value holds no CR,
// LF, NUL or byte of 128 and above, and the helper reads back exactly that value. Any bytes
// as a header block: refused, or lines with no line break or NUL in their values.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/quillo_error.h"
#include "browse/header_block.h"
#include "browse/referer_header.h"
#include "urltext/url_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::string cut = quillo::StripQuery(bytes);
    std::string header;
    try {
        header = quillo::buildRefererHeader(cut);
    } catch (const quillo::QuilloError&) {
        if (cut.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) std::abort();
        header.clear();
    }
    if (!header.empty()) {
        const std::string value = quillo::refererHeaderValue(header);
        for (unsigned char c : value)
            if (c == '\r' || c == '\n' || c == '\0' || c >= 128) std::abort();
        const auto lines = quillo::parseHeaderBlock(header);
        if (!lines || lines->size() != 1 || (*lines)[0].name != "Referer" ||
            (*lines)[0].value != value)
            std::abort();
    }

    // Any bytes as a header block: refused, or whole lines that hold no CR, LF or NUL.
    if (const auto lines = quillo::parseHeaderBlock(bytes)) {
        for (const auto& line : *lines)
            if (line.value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
                std::abort();
    }
    return 0;
}

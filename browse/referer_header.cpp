#include "browse/referer_header.h"

#include "catalogue/list_error.h"

namespace quillo {
namespace {

const std::string kName = "Referer: ";
const std::string kLineEnd = "\r\n";

}  // namespace

std::string buildRefererHeader(const std::string& cut) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string header = kName;
    header.reserve(kName.size() + cut.size() + kLineEnd.size());
    for (char c : cut) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r' || byte == '\n' || byte == '\0')
            throw QuilloError(
                "The referrer holds a line break or a NUL character, so it cannot be sent");
        if (byte >= 128) {
            header += '%';
            header += kHex[byte >> 4];
            header += kHex[byte & 15];
        } else {
            header += c;
        }
    }
    return header + kLineEnd;
}

std::string refererHeaderValue(const std::string& header) {
    if (header.size() < kName.size() + kLineEnd.size()) return {};
    return header.substr(kName.size(), header.size() - kName.size() - kLineEnd.size());
}

}  // namespace quillo

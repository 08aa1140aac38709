/*
 * Builds the whole "Referer: value CR LF" line from a cut referrer, and takes the value back out
 * of such a line.
 */
#include "browse/referer_header.h"

#include "browse/url_bytes.h"

namespace quillo {
namespace {

const std::string kName = "Referer: ";
const std::string kLineEnd = "\r\n";

}  // namespace

std::string buildRefererHeader(const std::string& cut) {
    return kName +
           encodeHighBytes(
               cut, "The referrer holds a line break or a NUL character, so it cannot be sent") +
           kLineEnd;
}

std::string refererHeaderValue(const std::string& header) {
    // Too short a line gives empty; otherwise the bytes between name and line end are returned
    // unchecked.
    if (header.size() < kName.size() + kLineEnd.size()) return {};
    return header.substr(kName.size(), header.size() - kName.size() - kLineEnd.size());
}

}  // namespace quillo

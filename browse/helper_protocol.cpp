/*
 * Encodes and decodes the request Quillo sends the browser helper: a fixed first line, then two
 * netstrings. It also checks a header block line by line. decodeSpoofRequest accepts only bytes
 * that encodeSpoofRequest would write. parseHeaderBlock turns the header text into name and value
 * pairs and refuses any line that is not one plain header.
 */
#include "browse/helper_protocol.h"

namespace quillo {
namespace {

const std::string_view kMagic = "QUILLO-SPOOF 1\n";

void appendNetstring(std::string& out, const std::string& bytes) {
    // "abc" becomes "3:abc,", and an empty text becomes "0:,".
    out += std::to_string(bytes.size());
    out += ':';
    out += bytes;
    out += ',';
}

// Reads one netstring from the front of `in`, advancing it. Lengths are bounded so that a
// bad length can never be used as a size.
bool takeNetstring(std::string_view& in, std::string& out) {
    size_t length = 0;
    size_t digits = 0;
    while (digits < in.size() && in[digits] >= '0' && in[digits] <= '9') {
        // Reading at most ten digits keeps the length within a 64-bit size before it is checked.
        if (digits >= 10) return false;
        length = length * 10 + static_cast<size_t>(in[digits] - '0');
        ++digits;
    }
    if (digits == 0 || digits >= in.size() || in[digits] != ':') return false;
    // One spelling per length: "012" is not 12, so a request decodes to exactly what encodes it.
    if (digits > 1 && in[0] == '0') return false;
    in.remove_prefix(digits + 1);
    // Trace "3:abc,x": after "3:" is removed, "abc,x" remains and in[3] is the comma. "abc" is
    // taken and "x" is left. Checking length < size first keeps in[length] inside the view.
    if (length > kMaxRequestBytes || length >= in.size() || in[length] != ',') return false;
    out.assign(in.substr(0, length));
    in.remove_prefix(length + 1);
    return true;
}

// A header name is one HTTP token: letters, digits and !#$%&'*+-.^_`|~ only.
bool isToken(std::string_view name) {
    static const std::string_view kPunctuation = "!#$%&'*+-.^_`|~";
    if (name.empty()) return false;
    for (char c : name) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && kPunctuation.find(c) == std::string_view::npos) return false;
    }
    return true;
}

bool holdsLineBreakOrNul(std::string_view text) {
    // The view is given its length so that it holds the NUL; a bare literal would end just before
    // it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

std::string encodeSpoofRequest(const SpoofRequest& request) {
    std::string out(kMagic);
    appendNetstring(out, request.target);
    appendNetstring(out, request.headers);
    return out;
}

std::optional<SpoofRequest> decodeSpoofRequest(std::string_view bytes) {
    if (bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    bytes.remove_prefix(kMagic.size());
    SpoofRequest request;
    // Any byte left after the second netstring makes the whole request invalid.
    if (!takeNetstring(bytes, request.target) || !takeNetstring(bytes, request.headers) ||
        !bytes.empty())
        return std::nullopt;
    return request;
}

std::optional<std::vector<HeaderLine>> parseHeaderBlock(std::string_view block) {
    std::vector<HeaderLine> lines;
    while (!block.empty()) {
        size_t end = block.find("\r\n");
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view line = block.substr(0, end);
        block.remove_prefix(end + 2);
        // The first ": " splits the line, so a value may itself hold ": ". An empty block yields
        // an empty list, not a failure.
        size_t colon = line.find(": ");
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 2);
        if (!isToken(name) || holdsLineBreakOrNul(value)) return std::nullopt;
        lines.push_back({std::string(name), std::string(value)});
    }
    return lines;
}

}  // namespace quillo

#include "urltext/url_rules.h"

#include <algorithm>

namespace quillo {
namespace {

// The text primitives, with 1-based positions; 0 means "not found".

size_t find(const std::string& pattern, const std::string& text) {
    if (text.empty() || text.size() < pattern.size()) return 0;
    size_t at = text.find(pattern);
    return at == std::string::npos ? 0 : at + 1;
}

size_t findLastDot(const std::string& text) {
    size_t at = text.rfind('.');
    return at == std::string::npos ? 0 : at + 1;
}

// The first n characters; the empty text for n of 0 or below (n is -1 when a search found
// nothing, so it is signed here and never used as a size unless it is positive).
std::string keepFirst(const std::string& text, long n) {
    if (n <= 0) return {};
    return text.substr(0, std::min(static_cast<size_t>(n), text.size()));
}

std::string removeFirst(const std::string& text, size_t n) {
    return n >= text.size() ? std::string() : text.substr(n);
}

std::string asciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

std::string StripQuery(const std::string& text) noexcept {
    try {
        size_t p = find("?", text);
        if (p == 0) return text;
        return keepFirst(text, static_cast<long>(p) - 1);
    } catch (...) {
        // The cut could not allocate its result: hand the input back as it is.
    }
    try {
        return text;
    } catch (...) {
        return {};
    }
}

std::string SiteNameFromUrl(const std::string& text) {
    // 1. Drop the last dot and everything after it (all of it when there is no dot).
    std::string work = keepFirst(text, static_cast<long>(findLastDot(text)) - 1);
    // 2. Drop everything up to and including the first "www.", in any letter case.
    if (size_t q = find("WWW.", asciiUpper(work)); q > 0) work = removeFirst(work, q + 3);
    // 3. Drop everything up to and including the first "//".
    if (size_t r = find("//", work); r > 0) work = removeFirst(work, r + 1);
    // 4. Drop the last remaining dot and everything after it.
    if (size_t p = findLastDot(work); p > 0) work = keepFirst(work, static_cast<long>(p) - 1);
    return work;
}

}  // namespace quillo

#include "browse/spoof_record.h"

#include "browse/web_address.h"

namespace quillo {
namespace {

// The ellipsis, U+2026.
constexpr char kEllipsis[] = "\xE2\x80\xA6";

std::string sizeInWords(size_t bytes) {
    return bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " KiB"
                             : std::to_string(bytes) + " bytes";
}

// `text` cut to at most `limit` bytes, at a UTF-8 character's start.
void cutAtCharacter(std::string& text, size_t limit) {
    if (text.size() <= limit) return;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

}  // namespace

std::string cappedText(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    cutAtCharacter(text, limit);
    return text + " " + kEllipsis + " (cut at " + sizeInWords(limit) + ")";
}

std::vector<std::string> cappedCookieNames(std::vector<std::string> names) {
    const size_t more = names.size() > kCookieNamesKept ? names.size() - kCookieNamesKept : 0;
    names.resize(names.size() - more);
    for (std::string& name : names) name = cappedText(std::move(name), kCookieNameLimit);
    if (more) names.push_back(std::string(kEllipsis) + " and " + std::to_string(more) + " more");
    return names;
}

bool referrerNamedBy(std::string_view sent, std::string_view documentReferrer) {
    if (sent == documentReferrer) return true;
    const std::optional<std::string> sentForm = browserForm(sent);
    return sentForm && sentForm == browserForm(documentReferrer);
}

}  // namespace quillo

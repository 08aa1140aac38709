/*
 * Helpers behind SpoofRecord: the words for each hop kind and back, the caps a record applies to
 * page-supplied text and cookie names, and the referrer-match rule.
 */
#include "browse/spoof_record.h"

#include "base/utf8.h"
#include "browse/web_address.h"

namespace quillo {
namespace {

// The ellipsis, U+2026.
constexpr char kEllipsis[] = "\xE2\x80\xA6";

// A limit of whole KiB reads in KiB, else in bytes: 65536 gives "64 KiB", 1000 gives "1000 bytes".
std::string sizeInWords(size_t bytes) {
    return bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " KiB"
                             : std::to_string(bytes) + " bytes";
}

}  // namespace

const char* hopKindWord(HopKind kind) {
    switch (kind) {
        case HopKind::Target:
            return "target";
        case HopKind::Redirect:
            return "redirect";
        case HopKind::MetaRefresh:
            return "meta refresh";
        case HopKind::Script:
            return "script";
        case HopKind::Form:
            // Form leaves the switch and gets its word from the return below.
            break;
    }
    return "form";
}

std::optional<HopKind> hopKindOf(std::string_view word) {
    for (const HopKind kind :
         {HopKind::Target, HopKind::Redirect, HopKind::MetaRefresh, HopKind::Script, HopKind::Form})
        if (word == hopKindWord(kind)) return kind;
    return std::nullopt;
}

std::string cappedText(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    text.resize(utf8CutLength(text, limit));
    return text + " " + kEllipsis + " (cut at " + sizeInWords(limit) + ")";
}

std::vector<std::string> cappedCookieNames(std::vector<std::string> names) {
    // With 103 names, `more` is 3: the first 100 are kept, each capped, then one entry saying 3
    // more is added.
    const size_t more = names.size() > kCookieNamesKept ? names.size() - kCookieNamesKept : 0;
    names.resize(names.size() - more);
    for (std::string& name : names) name = cappedText(std::move(name), kCookieNameLimit);
    if (more) names.push_back(std::string(kEllipsis) + " and " + std::to_string(more) + " more");
    return names;
}

bool referrerNamedBy(std::string_view sent, std::string_view documentReferrer) {
    if (sent == documentReferrer) return true;
    // An address with no browser form matches only by its bytes, even when the other has none
    // either.
    const std::optional<std::string> sentForm = browserForm(sent);
    return sentForm && sentForm == browserForm(documentReferrer);
}

}  // namespace quillo

#include "browse/quillo_browser/sent_text.h"

#include <cstdio>

namespace quillo {
namespace {

constexpr char kNoSpoof[] = "No spoof was loaded in this window.";
constexpr char kNothingYet[] = "The spoof's first request has not been sent yet.";
constexpr char kRedirected[] = "a redirect (its code is not known)";
constexpr char kNoAnswer[] = "no answer yet";
constexpr char kNoReferer[] = "(none sent)";
constexpr char kDiffers[] =
    "!! document.referrer differs from the Referer sent with the page's request.";
constexpr char kMatches[] = "document.referrer is the Referer sent.";
constexpr char kNavigatedAway[] =
    "You have gone on from the spoof's page since: later pages are not part of the spoof, and "
    "what they sent is not shown here.";

std::string hopText(size_t number, const SpoofHop& hop) {
    std::string text = std::to_string(number) + ". " + hop.method + " " + escapedBytes(hop.address);
    text += "\n   Status: ";
    text += hop.status ? std::to_string(*hop.status) : hop.redirected ? kRedirected : kNoAnswer;
    text += "\n   Referer: ";
    text += hop.referer ? escapedBytes(*hop.referer) : kNoReferer;
    if (hop.fetchSite) text += "\n   Sec-Fetch-Site: " + escapedBytes(*hop.fetchSite);
    if (hop.referrerPolicy) text += "\n   Referrer-Policy: " + escapedBytes(*hop.referrerPolicy);
    return text + "\n";
}

std::string landedText(const SpoofLog& log) {
    if (log.error) return "\nNot loaded: " + escapedBytes(*log.error) + "\n";
    if (!log.finalAddress) return "";
    std::string text = "\nLanded on: " + escapedBytes(*log.finalAddress) + "\n";
    if (!log.documentReferrer) return text + "document.referrer: not read yet\n";
    text += "document.referrer: " + escapedBytes(*log.documentReferrer) + "\n";
    return text + (log.referrerMatches == false ? kDiffers : kMatches) + "\n";
}

}  // namespace

std::string escapedBytes(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7f) {
            text += c;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            text += escape;
        }
    }
    return text;
}

std::string sentText(const SpoofLog& log) {
    if (log.stage == SpoofLog::Stage::None) return kNoSpoof;
    if (log.hops.empty()) return kNothingYet;
    std::string text;
    for (size_t i = 0; i < log.hops.size(); ++i) text += hopText(i + 1, log.hops[i]);
    text += landedText(log);
    if (log.navigatedAway) text += std::string("\n") + kNavigatedAway + "\n";
    return text;
}

}  // namespace quillo

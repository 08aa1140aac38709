#include "browse/hop_text.h"

#include <cstdio>

namespace quillo {
namespace {

constexpr char kRedirected[] = "a redirect (its code is not known)";
constexpr char kNoAnswer[] = "no answer yet";
constexpr char kNoReferer[] = "(none sent)";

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

std::string reachedByText(const SpoofHop& hop) {
    std::string words;
    switch (hop.reachedBy) {
        case HopKind::MetaRefresh:
            words = "the page's meta refresh";
            if (hop.delayMs) words += " (after " + std::to_string(*hop.delayMs) + " ms)";
            break;
        case HopKind::Script:
            words = "a script of the page";
            break;
        case HopKind::Form:
            words = "a form the page submitted";
            break;
        case HopKind::Target:
        case HopKind::Redirect:
            return {};
    }
    if (hop.timeMs) words += ", " + std::to_string(*hop.timeMs) + " ms after the first request";
    return "Reached by: " + words;
}

std::vector<std::string> hopLines(const SpoofHop& hop) {
    std::vector<std::string> lines = {
        escapedBytes(hop.method) + " " + escapedBytes(hop.address),
        "Status: " + (hop.status       ? std::to_string(*hop.status)
                      : hop.redirected ? std::string(kRedirected)
                                       : std::string(kNoAnswer)),
        "Referer: " + (hop.referer ? escapedBytes(*hop.referer) : std::string(kNoReferer)),
    };
    if (std::string reached = reachedByText(hop); !reached.empty())
        lines.insert(lines.begin() + 1, std::move(reached));
    if (hop.fetchSite) lines.push_back("Sec-Fetch-Site: " + escapedBytes(*hop.fetchSite));
    if (hop.referrerPolicy)
        lines.push_back("Referrer-Policy: " + escapedBytes(*hop.referrerPolicy));
    return lines;
}

}  // namespace quillo

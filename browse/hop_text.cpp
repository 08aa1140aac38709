/*
 * Turns one recorded hop of a spoof's chain into lines of text. One set summarises what was asked
 * and answered; the other is a curl-style view of the request as sent. escapedBytes makes every
 * page-supplied text printable. requestPlaceOf splits an address into the request line's target
 * and the Host value, and reachedByText says how the page moved on by itself.
 */
#include "browse/hop_text.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace quillo {
namespace {

constexpr char kRedirected[] = "a redirect (its code is not known)";
constexpr char kNoAnswer[] = "no answer yet";
constexpr char kNoReferer[] = "(none sent)";
// The version of HTTP on a request line. WebKit's network process (libsoup) speaks HTTP/1.1 over
// plain http; over https it may agree on HTTP/2 with the server, and WebKit does not tell which.
constexpr char kPlainVersion[] = " HTTP/1.1";
// Used when the address's scheme is https, in any case.
constexpr char kSecureVersion[] = " HTTP/1.1 or HTTP/2";

// The request line's target ("/path?query") and the Host header of `address`, as a client writes
// them from its bytes: the path ("/" when empty) and the query as they are, without the fragment;
// the host and the port the address names, without the user's name and password.
struct RequestPlace {
    std::string target;
    std::string host;
};
std::optional<RequestPlace> requestPlaceOf(std::string_view address) {
    const size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    const std::string_view rest = address.substr(scheme + 3);
    const size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view host = rest.substr(0, authorityEnd);
    if (const size_t user = host.rfind('@'); user != std::string_view::npos)
        host.remove_prefix(user + 1);
    if (host.empty()) return std::nullopt;
    std::string_view target = rest.substr(authorityEnd);
    target = target.substr(0, target.find('#'));
    RequestPlace place{std::string(target), std::string(host)};
    if (place.target.empty() || place.target.front() != '/') place.target.insert(0, "/");
    return place;
}

}  // namespace

const char kSentHeadersNote[] =
    "Lines marked > are each request's headers as WebKit handed it to its network process, which "
    "adds the connection's own as it sends it (Accept-Encoding, Accept-Language, Connection, "
    "cookies).";

std::string escapedBytes(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        // Taken as unsigned so that bytes of 128 and above print as two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7f) {
            text += c;
        } else {
            char escape[5];
            // Five bytes hold the four characters of the escape and the closing NUL. A line feed
            // becomes \x0a, and DEL (0x7f) is escaped too.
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
    // A known status code comes first; otherwise a redirect whose code was not seen; otherwise no
    // answer yet.
    std::vector<std::string> lines = {
        escapedBytes(hop.method) + " " + escapedBytes(hop.address),
        "Status: " + (hop.status       ? std::to_string(*hop.status)
                      : hop.redirected ? std::string(kRedirected)
                                       : std::string(kNoAnswer)),
        "Referer: " + (hop.referer ? escapedBytes(*hop.referer) : std::string(kNoReferer)),
    };
    // Inserted at index 1, between the method and address line and the status.
    if (std::string reached = reachedByText(hop); !reached.empty())
        lines.insert(lines.begin() + 1, std::move(reached));
    if (hop.fetchSite) lines.push_back("Sec-Fetch-Site: " + escapedBytes(*hop.fetchSite));
    if (hop.referrerPolicy)
        lines.push_back("Referrer-Policy: " + escapedBytes(*hop.referrerPolicy));
    return lines;
}

std::vector<std::string> requestLines(const SpoofHop& hop) {
    if (!hop.sentHeaders) return {};
    const std::optional<RequestPlace> place = requestPlaceOf(hop.address);
    std::vector<std::string> lines = {
        "> " + escapedBytes(hop.method) + " " +
        (place ? escapedBytes(place->target) : escapedBytes(hop.address)) +
        (g_ascii_strncasecmp(hop.address.c_str(), "https:", 6) == 0 ? kSecureVersion
                                                                    : kPlainVersion)};
    // Only an address that parsed gets a Host line; headers then follow in their recorded order.
    if (place) lines.push_back("> Host: " + escapedBytes(place->host));
    for (const auto& [name, value] : *hop.sentHeaders)
        lines.push_back("> " + escapedBytes(name) + ": " + escapedBytes(value));
    return lines;
}

}  // namespace quillo

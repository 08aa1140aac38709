#include "browse/web_address.h"

#include <glib.h>

namespace quillo {
namespace {

constexpr char kAssumedScheme[] = "http://";
constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;

// "scheme://..." and the schemes whose addresses have no "//" that a catalogue may name.
bool hasScheme(const std::string& address) {
    return address.find("://") != std::string::npos || address.rfind("about:", 0) == 0 ||
           address.rfind("data:", 0) == 0;
}

// An http or https address, parsed, with its scheme and host as browsers compare them.
struct ParsedWebAddress {
    GUri* uri = nullptr;
    std::string scheme;  // lower case
    std::string host;    // lower case, ASCII
    ParsedWebAddress() = default;
    ParsedWebAddress(const ParsedWebAddress&) = delete;
    ParsedWebAddress& operator=(const ParsedWebAddress&) = delete;
    ~ParsedWebAddress() {
        if (uri) g_uri_unref(uri);
    }
};

bool parseWebAddress(std::string_view text, GUriFlags flags, ParsedWebAddress& parsed) {
    const std::string address(text);
    parsed.uri = g_uri_parse(address.c_str(), flags, nullptr);
    if (!parsed.uri) return false;
    g_autofree char* scheme = g_ascii_strdown(g_uri_get_scheme(parsed.uri), -1);
    if (!g_str_equal(scheme, "http") && !g_str_equal(scheme, "https")) return false;
    const char* host = g_uri_get_host(parsed.uri);
    g_autofree char* ascii = host && *host ? g_hostname_to_ascii(host) : nullptr;
    if (!ascii) return false;
    g_autofree char* lowerHost = g_ascii_strdown(ascii, -1);
    parsed.scheme = scheme;
    parsed.host = lowerHost;
    return true;
}

}  // namespace

std::string withAssumedScheme(std::string address) {
    if (address.empty() || hasScheme(address)) return address;
    return kAssumedScheme + address;
}

bool isWebAddress(std::string_view text) { return browserForm(text).has_value(); }

std::optional<std::string> browserForm(std::string_view text) {
    ParsedWebAddress parsed;
    if (!parseWebAddress(
            text,
            static_cast<GUriFlags>(G_URI_FLAGS_SCHEME_NORMALIZE | G_URI_FLAGS_ENCODED_QUERY |
                                   G_URI_FLAGS_ENCODED_PATH),
            parsed))
        return std::nullopt;
    g_autoptr(GUri) normal =
        g_uri_build(G_URI_FLAGS_ENCODED, parsed.scheme.c_str(), g_uri_get_userinfo(parsed.uri),
                    parsed.host.c_str(), g_uri_get_port(parsed.uri), g_uri_get_path(parsed.uri),
                    g_uri_get_query(parsed.uri), nullptr);
    g_autofree char* written = g_uri_to_string(normal);
    return std::string(written);
}

std::optional<WebOrigin> webOriginOf(std::string_view text) {
    ParsedWebAddress parsed;
    if (!parseWebAddress(text, G_URI_FLAGS_ENCODED, parsed)) return std::nullopt;
    const int port = g_uri_get_port(parsed.uri);
    const int defaultPort = parsed.scheme == "http" ? kHttpPort : kHttpsPort;
    return WebOrigin{parsed.scheme, parsed.host, port != -1 ? port : defaultPort};
}

}  // namespace quillo

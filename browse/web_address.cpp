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

// The flags of the parse by which an address is a web address or not (see isWebAddress).
constexpr GUriFlags kWebAddressFlags = static_cast<GUriFlags>(
    G_URI_FLAGS_SCHEME_NORMALIZE | G_URI_FLAGS_ENCODED_QUERY | G_URI_FLAGS_ENCODED_PATH);

// The part of an address that GLib's parse found wrong, by its error's code; null when it does
// not say.
const char* partInError(int code) {
    switch (code) {
        case G_URI_ERROR_BAD_SCHEME:
            return "scheme";
        case G_URI_ERROR_BAD_USER:
            return "user name";
        case G_URI_ERROR_BAD_PASSWORD:
            return "password";
        case G_URI_ERROR_BAD_AUTH_PARAMS:
            return "authentication parameters";
        case G_URI_ERROR_BAD_HOST:
            return "host";
        case G_URI_ERROR_BAD_PORT:
            return "port";
        case G_URI_ERROR_BAD_PATH:
            return "path";
        case G_URI_ERROR_BAD_QUERY:
            return "query";
        case G_URI_ERROR_BAD_FRAGMENT:
            return "fragment";
        default:
            return nullptr;
    }
}

// Parses `text` into `parsed` when it is a web address; otherwise `problem`, when given,
// receives why not, as webTargetProblem tells it.
bool parseWebAddress(std::string_view text, GUriFlags flags, ParsedWebAddress& parsed,
                     std::string* problem = nullptr) {
    std::string unused;
    std::string& why = problem ? *problem : unused;
    const std::string address(text);
    g_autoptr(GError) error = nullptr;
    parsed.uri = g_uri_parse(address.c_str(), flags, &error);
    if (!parsed.uri) {
        const char* part = partInError(error->code);
        why = std::string("The target address is malformed") + (part ? " in its " : "") +
              (part ? part : "") + ": " + error->message;
        return false;
    }
    g_autofree char* scheme = g_ascii_strdown(g_uri_get_scheme(parsed.uri), -1);
    if (!g_str_equal(scheme, "http") && !g_str_equal(scheme, "https")) {
        why =
            std::string("Only http and https addresses are checked, and the target's scheme is ") +
            scheme;
        return false;
    }
    const char* host = g_uri_get_host(parsed.uri);
    if (!host || !*host) {
        why = "The target address has no host";
        return false;
    }
    g_autofree char* ascii = g_hostname_to_ascii(host);
    if (!ascii) {
        why = "The target address is malformed in its host: it is no host name";
        return false;
    }
    g_autofree char* lowerHost = g_ascii_strdown(ascii, -1);
    parsed.scheme = scheme;
    parsed.host = lowerHost;
    return true;
}

// What a host name holds that a browser refuses and GLib takes, in words; empty when none.
std::string forbiddenInHost(const std::string& host) {
    if (g_hostname_is_ip_address(host.c_str())) return {};
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ') return "a space";
        if (byte < 0x20 || byte == 0x7f) return "a control character";
        if (std::string_view("<>^|%").find(c) != std::string_view::npos)
            return std::string("\xE2\x80\x98") + c + "\xE2\x80\x99";  // ‘c’
    }
    return {};
}

}  // namespace

std::string withAssumedScheme(std::string address) {
    if (address.empty() || hasScheme(address)) return address;
    return kAssumedScheme + address;
}

bool isWebAddress(std::string_view text) { return browserForm(text).has_value(); }

std::optional<std::string> browserForm(std::string_view text) {
    ParsedWebAddress parsed;
    if (!parseWebAddress(text, kWebAddressFlags, parsed)) return std::nullopt;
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

std::string webTargetProblem(std::string_view target) {
    ParsedWebAddress parsed;
    std::string problem;
    if (!parseWebAddress(target, kWebAddressFlags, parsed, &problem)) return problem;
    if (const std::string forbidden = forbiddenInHost(parsed.host); !forbidden.empty())
        return "The target address is malformed in its host: no host name holds " + forbidden;
    return {};
}

}  // namespace quillo

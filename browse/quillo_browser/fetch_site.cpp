#include "browse/quillo_browser/fetch_site.h"

#include <glib.h>
#include <libpsl.h>

namespace quillo {
namespace {

// An address's scheme, host and port as a browser compares them: in lower case, the host in
// ASCII (IDNA), the scheme's default port written out.
struct Origin {
    std::string scheme;
    std::string host;
    int port = -1;
};

std::optional<Origin> webOriginOf(const std::string& address) {
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return std::nullopt;
    std::optional<Origin> origin;
    const char* host = g_uri_get_host(uri);
    char* ascii = host && *host ? g_hostname_to_ascii(host) : nullptr;
    char* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
    const bool http = g_str_equal(scheme, "http");
    if (ascii && (http || g_str_equal(scheme, "https"))) {
        char* lowerHost = g_ascii_strdown(ascii, -1);
        const int port = g_uri_get_port(uri);
        origin = Origin{scheme, lowerHost, port != -1 ? port : (http ? 80 : 443)};
        g_free(lowerHost);
    }
    g_free(scheme);
    g_free(ascii);
    g_uri_unref(uri);
    return origin;
}

// The registrable domain ("example.co.uk" of "www.example.co.uk"), as WebKit finds it: from
// libpsl's built-in list, with its rule that a name under no listed suffix is under a suffix of
// one label ("b.localhost" of "a.b.localhost"); "localhost" and an IP address are their own.
// Empty where there is none ("co.uk" itself).
std::string registrableDomainOf(const std::string& host) {
    if (host == "localhost" || g_hostname_is_ip_address(host.c_str())) return host;
    const char* domain = psl_registrable_domain(psl_builtin(), host.c_str());
    return domain ? domain : "";
}

bool sameSite(const Origin& a, const Origin& b) {
    if (a.scheme != b.scheme) return false;
    const std::string domain = registrableDomainOf(a.host);
    return domain.empty() ? a.host == b.host : domain == registrableDomainOf(b.host);
}

}  // namespace

const char* fetchSiteValue(FetchSite site) {
    switch (site) {
        case FetchSite::SameOrigin:
            return "same-origin";
        case FetchSite::SameSite:
            return "same-site";
        case FetchSite::CrossSite:
            break;
    }
    return "cross-site";
}

std::optional<FetchSite> fetchSiteOf(const std::string& referrer, const std::string& address,
                                     std::optional<FetchSite> before) {
    const std::optional<Origin> from = webOriginOf(referrer);
    if (!from) return std::nullopt;
    const std::optional<Origin> to = webOriginOf(address);
    if (!to || before == FetchSite::CrossSite) return FetchSite::CrossSite;
    if (before != FetchSite::SameSite && from->scheme == to->scheme && from->host == to->host &&
        from->port == to->port)
        return FetchSite::SameOrigin;
    return sameSite(*from, *to) ? FetchSite::SameSite : FetchSite::CrossSite;
}

}  // namespace quillo

#include "browse/quillo_browser/fetch_site.h"

#include <glib.h>
#include <libpsl.h>

#include "browse/web_address.h"

namespace quillo {
namespace {

// The registrable domain ("example.co.uk" of "www.example.co.uk"), as WebKit finds it: from
// libpsl's built-in list, with its rule that a name under no listed suffix is under a suffix of
// one label ("b.localhost" of "a.b.localhost"); "localhost" and an IP address are their own.
// Empty where there is none ("co.uk" itself).
std::string registrableDomainOf(const std::string& host) {
    if (host == "localhost" || g_hostname_is_ip_address(host.c_str())) return host;
    const char* domain = psl_registrable_domain(psl_builtin(), host.c_str());
    return domain ? domain : "";
}

bool sameSite(const WebOrigin& a, const WebOrigin& b) {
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
    const std::optional<WebOrigin> from = webOriginOf(referrer);
    if (!from) return std::nullopt;
    const std::optional<WebOrigin> to = webOriginOf(address);
    if (!to || before == FetchSite::CrossSite) return FetchSite::CrossSite;
    if (before != FetchSite::SameSite && from->scheme == to->scheme && from->host == to->host &&
        from->port == to->port)
        return FetchSite::SameOrigin;
    return sameSite(*from, *to) ? FetchSite::SameSite : FetchSite::CrossSite;
}

}  // namespace quillo

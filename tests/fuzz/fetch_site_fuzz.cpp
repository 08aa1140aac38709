// Any referrer and any address of a chain's request, after any earlier value: the Sec-Fetch-Site
// is none exactly when the referrer is no web address; it never goes back from cross-site to
// same-site or same-origin along a chain; same-origin means the same scheme, host and port; the
// answer is the same either way round; and a web address is same-origin with itself.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "browse/quillo_browser/fetch_site.h"
#include "browse/web_address.h"
#include "tests/fuzz/fuzz_input.h"

using quillo::FetchSite;

namespace {

bool sameOrigin(const quillo::WebOrigin& a, const quillo::WebOrigin& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillo::fuzz::FuzzInput input(data, size);
    const unsigned earlier = input.number(3);
    const std::optional<FetchSite> before =
        earlier == 0 ? std::nullopt : std::optional<FetchSite>(FetchSite(earlier - 1));
    const std::string referrer = input.text(), address = input.text();

    const std::optional<quillo::WebOrigin> from = quillo::webOriginOf(referrer);
    const std::optional<quillo::WebOrigin> to = quillo::webOriginOf(address);
    const std::optional<FetchSite> site = quillo::fetchSiteOf(referrer, address, before);
    if (site.has_value() != from.has_value()) std::abort();
    if (!site) return 0;
    const std::string value = quillo::fetchSiteValue(*site);
    if (value != "same-origin" && value != "same-site" && value != "cross-site") std::abort();
    if (before && *site < *before) std::abort();
    if (*site == FetchSite::SameOrigin && !(to && sameOrigin(*from, *to))) std::abort();
    if (!to && *site != FetchSite::CrossSite) std::abort();
    if (quillo::fetchSiteOf(referrer, referrer, std::nullopt) != FetchSite::SameOrigin)
        std::abort();
    if (to && quillo::fetchSiteOf(address, referrer, before) != site) std::abort();
    return 0;
}

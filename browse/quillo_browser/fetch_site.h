#pragma once

#include <optional>
#include <string>

namespace quillo {

// The Sec-Fetch-Site that a browser sends with a navigation a page started, computed as the
// Fetch standard and WebKit do: where the request goes, seen from the origin of the page that
// started it. The spoof's requests carry what a click on a link of the referrer's page sends.
enum class FetchSite { SameOrigin, SameSite, CrossSite };

// The header's value: "same-origin", "same-site" or "cross-site".
const char* fetchSiteValue(FetchSite site);

// The Sec-Fetch-Site of the request for `address` that a page at `referrer` started, where
// `before` is the value of the chain's previous request (none for the first one):
// - same-origin: the same scheme, host and port (and every earlier request was too);
// - same-site: the same scheme and the same registrable domain, from the public suffix list as
//   WebKit reads it (libpsl's), or the same host where there is none; and no earlier request was
//   cross-site;
// - cross-site: anything else. Once a request of a chain is cross-site, every later one is.
// None when `referrer` is no http or https address: no page started such a navigation, and the
// request keeps WebKit's own value ("none", as for an address typed).
std::optional<FetchSite> fetchSiteOf(const std::string& referrer, const std::string& address,
                                     std::optional<FetchSite> before);

}  // namespace quillo

#pragma once

namespace quillo {

// The names of the HTTP headers Quillo sets, reads or reports, as they are written on the wire.
inline constexpr char kRefererHeader[] = "Referer";
inline constexpr char kReferrerPolicyHeader[] = "Referrer-Policy";
inline constexpr char kFetchSiteHeader[] = "Sec-Fetch-Site";
inline constexpr char kRefreshHeader[] = "Refresh";

}  // namespace quillo

#pragma once

// The messages between the helper and its module in each web process (web_process/). The
// module sees each request just before WebKit sends it; the helper sees only navigations.
//
// A spoof's request: the helper loads each request of a spoof's chain itself, and WebKit marks
// such a load as one no page started ("Sec-Fetch-Site: none", as for an address typed).
// 1. Right after it starts the load, the helper sends kSpoofRequest to the page: `(sss)`, the
//    address (as WebKit writes it), the Referer set on it, and the Sec-Fetch-Site a click on a
//    link of the referrer's page would send (see fetch_site.h; "" to keep WebKit's own).
// 2. The module takes the next request of the page for that address with that Referer, sets its
//    Sec-Fetch-Site to that value where WebKit gave it one (WebKit sends the header only to a
//    secure or loopback address, and so does a click), in its place among the headers, and
//    sends kSpoofRequestSent to the view: `(ss)`, the address and the Sec-Fetch-Site the request
//    carries ("" for none).
//
// A redirect of a spoof's chain: WebKit hands the helper only the redirect's destination.
// 1. The helper, asked to allow a redirect of a spoof's chain, sends kTakeRedirect to the page
//    with the destination `(s)`, and allows it once the module has answered.
// 2. The module stops that redirected request before it is sent, and sends kRedirectTaken to
//    the view: `(sums)`, the destination, the redirect's status and its Referrer-Policy. The
//    helper then loads the destination itself, with the spoof's Referer, as a spoof's request.
// A page with no module answers kTakeRedirect with an error: the helper then refuses the
// redirect and loads the destination itself at once, knowing no status.

#include <glib.h>

#include <optional>
#include <string>

namespace quillo {

inline constexpr char kSpoofRequest[] = "quillo.spoof-request";
inline constexpr char kSpoofRequestType[] = "(sss)";
inline constexpr char kSpoofRequestSent[] = "quillo.spoof-request-sent";
inline constexpr char kSpoofRequestSentType[] = "(ss)";
inline constexpr char kTakeRedirect[] = "quillo.take-redirect";
inline constexpr char kTakeRedirectType[] = "(s)";
inline constexpr char kRedirectTaken[] = "quillo.redirect-taken";
inline constexpr char kRedirectTakenType[] = "(sums)";

// Each message's parameters as its receiver reads them, on either side: none when there are
// none or they are not of the message's type, whatever their type is. A web process runs the
// page's code, so neither side trusts what the other sends; its texts are UTF-8 all the same
// (GVariant reads a string that is not as "").
struct SpoofRequestMessage {
    std::string address, referer, fetchSite;
};
std::optional<SpoofRequestMessage> readSpoofRequest(GVariant* parameters);

struct SpoofRequestSentMessage {
    std::string address;
    std::string fetchSite;  // empty: the request carries none
};
std::optional<SpoofRequestSentMessage> readSpoofRequestSent(GVariant* parameters);

// The redirect's destination.
std::optional<std::string> readTakeRedirect(GVariant* parameters);

struct RedirectTakenMessage {
    std::string destination;
    guint32 status = 0;
    std::optional<std::string> referrerPolicy;
};
std::optional<RedirectTakenMessage> readRedirectTaken(GVariant* parameters);

// The module's folder, in the helper's own folder (installed or in the build tree).
inline constexpr char kWebProcessModuleFolder[] = "web-process";

}  // namespace quillo

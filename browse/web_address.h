#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillo {

// What Quillo knows of a web address, in one place: the scheme an address bar assumes, whether
// a text is a web address at all, and the forms a browser compares addresses in. No GTK or Qt
// here: GLib's URI and IDNA functions.

// The address as an address bar takes it: a text with no scheme ("www.example.com/page") is
// loaded over http. A text with one ("scheme://...", and the schemes without "//" that a
// catalogue may name, about: and data:) and an empty text stay as they are.
std::string withAssumedScheme(std::string address);

// Whether `text` is an http or https address with a host: only such an address is one a page's
// document.referrer can name, and the only kind a check loads.
bool isWebAddress(std::string_view text);

// Why a check does not load `target`, as a sentence for the user; empty when it is a web address
// (as isWebAddress tells) whose host a browser takes. It names the part that is wrong: the one
// GLib's parse could not read, with GLib's own words ("The target address is malformed in its
// host: Invalid IPv6 address ‘[::1’ in URI"); a scheme other than http and https; no host; or a
// host that holds what no host name may (a space, a control character, < > ^ | %), which GLib
// takes and a browser refuses.
std::string webTargetProblem(std::string_view target);

// The address as browsers write it: the scheme and host in lower case, the host in ASCII
// (IDNA), "/" for an empty path, no default port, no fragment. Nothing when it is no web
// address.
std::optional<std::string> browserForm(std::string_view text);

// A web address's scheme, host and port as a browser compares origins: in lower case, the host
// in ASCII (IDNA), the scheme's default port written out. Nothing when it is no web address.
struct WebOrigin {
    std::string scheme;
    std::string host;
    int port = -1;
};
std::optional<WebOrigin> webOriginOf(std::string_view text);

}  // namespace quillo

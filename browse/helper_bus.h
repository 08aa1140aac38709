#pragma once

#include <optional>
#include <string>

namespace quillo {

// How Quillo and the browser helper find each other. A running helper owns one well-known
// name on the user's session bus for the display it draws on, and serves one method there:
//
//   OpenSpoof(ay target, ay headers) -> (u pid)
//
// It answers once the spoof's window exists, with the helper's process id, or with an error
// of kHelperErrorName whose text is the message the user sees. The target and the header block
// ("Referer: v\r\n") go as bytes, since they need not be UTF-8. Without a session bus, a helper
// is started for the one spoof and serves the same method over a private connection.
//
// The session bus admits only processes of the user (other users cannot connect to it), and a
// sandboxed application sees only the names its sandbox lets through, so the name reaches no one
// else. Owning it is the claim: a second helper that finds it owned leaves the spoofs to the
// first, and the name goes with its owner however that ends.

constexpr char kHelperObjectPath[] = "/org/quillo/Browser";
constexpr char kHelperInterface[] = "org.quillo.Browser1";
constexpr char kOpenSpoofMethod[] = "OpenSpoof";
constexpr char kHelperErrorName[] = "org.quillo.Browser1.Error.Refused";

// The display the helper would draw on, as GTK picks it: Wayland when WAYLAND_DISPLAY is set
// (unless GDK_BACKEND puts x11 first), else X (DISPLAY). Nothing when there is neither.
struct HelperDisplay {
    bool wayland;
    std::string name;
};
std::optional<HelperDisplay> helperDisplay();

// The helper's bus name for that display: "org.quillo.Browser.X_0" for DISPLAY=:0,
// "org.quillo.Browser.Wayland_wayland_0" for WAYLAND_DISPLAY=wayland-0. Bytes a bus name cannot
// hold become '_'; a name that would be too long ends in a hash of the display instead.
std::string helperBusName(const HelperDisplay& display);

// XDG_RUNTIME_DIR when it is a usable runtime folder: an absolute path to a folder (not a link)
// of this user's, with no access for anyone else (mode 0700). Nothing otherwise: a folder set
// to another user's, or opened to others, is not used at all.
std::optional<std::string> usableRuntimeFolder();

}  // namespace quillo

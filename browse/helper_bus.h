#pragma once

#include <optional>
#include <string>

namespace quillo {

// How Quillo and the browser helper find each other. A running helper owns one well-known
// name on the user's session bus for the display it draws on, and serves the interface of
// org.quillo.Browser1.xml there, at kHelperObjectPath; its refusals are errors named
// kHelperErrorName, whose text is the message the user sees.
//
// Without a session bus, or to check spoofs, Quillo starts a helper of its own that serves the
// same interface over a private connection (see quillo_browser/main.cpp).
//
// The session bus admits only processes of the user, and a sandboxed application sees only the
// names its sandbox lets through. Owning the name is the claim: a second helper that finds it
// owned leaves the spoofs to the first, and the name goes with its owner however that ends. A
// program of the user's may own the name first: Quillo sends nothing to an owner that is not
// the helper (see spoof_launcher.h).

constexpr char kHelperObjectPath[] = "/org/quillo/Browser";
constexpr char kHelperInterfaceName[] = "org.quillo.Browser1";
// The options of CheckSpoof and CheckTyped (see org.quillo.Browser1.xml).
constexpr char kSettleOption[] = "settle_ms";
constexpr char kResourcesOption[] = "resources";
constexpr char kIdOption[] = "id";
// How long a journey must stay on a page, once it has loaded, to have settled there, unless
// told otherwise: long enough for the script hops that interstitials make in the first half
// second after their load.
constexpr unsigned kDefaultSettleMs = 1000;
constexpr char kHelperErrorName[] = "org.quillo.Browser1.Error.Refused";

// A helper that cannot serve ends with one of these exit codes; 0 when another helper owns the
// name (that one serves), 2 for a bad command line.
constexpr int kHelperExitNoDisplay = 3;
constexpr int kHelperExitNoBus = 4;
constexpr int kHelperExitNoPeer = 5;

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

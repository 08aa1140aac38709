#pragma once

#include <optional>
#include <string>

namespace quillo {

// How Quillo and the browser helper find each other. A running helper owns one well-known
// name on the user's session bus for the display it draws on, and serves there:
//
//   OpenSpoof(ay target, ay headers) -> (u pid)
//
// It answers once the spoof's window exists, with the helper's process id, or with an error
// of kHelperErrorName whose text is the message the user sees. The target and the header block
// ("Referer: v\r\n") go as bytes, since they need not be UTF-8.
//
//   CheckSpoof(ay target, ay headers, u timeout_ms) -> (a{sv} report, ay png)
//
// loads the same spoof in a view that is never shown and answers once it has landed, failed,
// or timeout_ms has passed (the snapshot has as long again): with the PNG snapshot of the
// view's 1024x768 logical pixels (empty when none could be taken) and a report whose keys are
// absent when unknown: "hops" aa{sv}, one per request of the spoof's chain ("method" s,
// "address" s, "status" u, "referer" ay: the Referer value sent, "referrer_policy" s: the
// answer's Referrer-Policy); "final_address" s, "status" u, "document_referrer" s and "title"
// s of the landed page; "error" s, the failure; "timed_out" b. Any number may run at once.
//
// Without a session bus, or to check spoofs, Quillo starts a helper of its own that serves the
// same methods over a private connection (see quillo_browser/main.cpp).
//
// The session bus admits only processes of the user, and a sandboxed application sees only the
// names its sandbox lets through, so the name reaches no one else. Owning it is the claim: a
// second helper that finds it owned leaves the spoofs to the first, and the name goes with its
// owner however that ends.

constexpr char kHelperObjectPath[] = "/org/quillo/Browser";
constexpr char kHelperInterface[] = "org.quillo.Browser1";
constexpr char kOpenSpoofMethod[] = "OpenSpoof";
constexpr char kCheckSpoofMethod[] = "CheckSpoof";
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

#pragma once

#include <gio/gio.h>

#include <string>

namespace quillo {

// WebKit follows at most this many redirects in one load.
constexpr int kEngineRedirectLimit = 20;

// The failures a user meets most, each with a page of its own.
enum class LoadProblem {
    NameNotResolved,
    ConnectionRefused,
    Certificate,
    TooManyRedirects,
    PortNotAllowed,
    WebProcessEnded,
    Other
};

// The problem a failed load's error names; `redirectLimitReached` tells WebKit's own "too many
// redirects", which has no error code of its own.
LoadProblem problemOf(const GError* error, bool redirectLimitReached);

// The certificate's faults in plain words ("The server's certificate was refused: it has
// expired."); empty when there are none.
std::string certificateFaults(GTlsCertificateFlags flags);

// What went wrong, in one line for the spoof's log: "<headline>" or "<headline>: <detail>".
std::string problemSummary(LoadProblem problem, const std::string& detail);

// The page that says what went wrong in plain words and the address that failed. Its title
// (and so the window's) is "<headline>: <host>". `detail` adds the reason when there is one
// (the certificate's faults, the engine's words for another failure). Every text is escaped.
std::string errorPageHtml(const char* uri, LoadProblem problem, const std::string& detail);

}  // namespace quillo

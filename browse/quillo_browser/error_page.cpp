/*
 * Turns a failed load into words for the user and the log. problemOf sorts a load's GError into a
 * LoadProblem; textOf gives each problem a headline and an explanation with one slot for the host.
 * problemSummary builds the one-line log entry from these, and errorPageHtml builds the HTML page.
 * certificateFaults turns TLS flags into a sentence that callers pass in as `detail`. Every text
 * that comes from outside (host, detail, address) goes through g_markup_escape_text before it
 * enters the page.
 */
#include "browse/quillo_browser/error_page.h"

#include <webkit2/webkit2.h>

namespace quillo {
namespace {

// The headline serves three places: the page's title, its h1 and the log summary.
struct ProblemText {
    const char* headline;
    const char* explanation;  // %s: the host, in bold
};

// Other, and any value outside the cases, gets the generic text. Each explanation is handed to
// g_strdup_printf as its format, so each must hold exactly one %s and no other conversion.
ProblemText textOf(LoadProblem problem) {
    switch (problem) {
        case LoadProblem::NameNotResolved:
            return {"Server not found",
                    "No server called %s could be found. Check the address for a typing error."};
        case LoadProblem::ConnectionRefused:
            return {"Connection refused",
                    "The server %s refused the connection. It may be down, or it may not take "
                    "connections on this port."};
        case LoadProblem::Certificate:
            return {"Certificate not trusted",
                    "The identity of %s could not be verified, so the page was not opened: someone "
                    "may be posing as the site."};
        case LoadProblem::TooManyRedirects:
            return {"Too many redirects",
                    "The server %s sent the browser on from address to address too many times. It "
                    "may be redirecting in a loop."};
        case LoadProblem::PortNotAllowed:
            return {"Port not allowed",
                    "The browser does not load pages from %s on this port: other protocols use "
                    "it, and web pages are kept off it."};
        case LoadProblem::WebProcessEnded:
            return {"Page stopped", "The process that showed the page of %s has ended."};
        case LoadProblem::Other:
            break;
    }
    return {"Page not loaded", "The page on %s could not be loaded."};
}

// A null text escapes as the empty string. The escaped buffer is copied into the returned
// std::string before g_autofree frees it.
std::string escaped(const char* text) {
    g_autofree char* escaped = g_markup_escape_text(text ? text : "", -1);
    return escaped;
}

// Falls back to the whole address when it does not parse or has no host: "about:blank" gives
// "about:blank". A null address gives "".
std::string hostOf(const char* uri) {
    g_autoptr(GUri) parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
    const std::string host = parsed && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    return host.empty() && uri ? uri : host;
}

}  // namespace

// Faults are worded in table order, not flag order. EXPIRED|UNKNOWN_CA gives "The server's
// certificate was refused: it is not signed by an authority this system trusts; it has expired."
// When no listed flag is set, the result is "".
std::string certificateFaults(GTlsCertificateFlags flags) {
    static const struct {
        GTlsCertificateFlags flag;
        const char* words;
    } kFaults[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA, "it is not signed by an authority this system trusts"},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, "it was issued for another site"},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, "it is not valid yet"},
        {G_TLS_CERTIFICATE_EXPIRED, "it has expired"},
        {G_TLS_CERTIFICATE_REVOKED, "it has been revoked"},
        {G_TLS_CERTIFICATE_INSECURE, "it uses an insecure algorithm"},
        {G_TLS_CERTIFICATE_GENERIC_ERROR, "it is not valid"},
    };
    std::string faults;
    for (const auto& fault : kFaults) {
        if (!(flags & fault.flag)) continue;
        faults += faults.empty() ? "The server's certificate was refused: " : "; ";
        faults += fault.words;
    }
    return faults.empty() ? faults : faults + ".";
}

// `error` must not be null. The tests run in this order, so a TLS error is reported as Certificate
// even when `redirectLimitReached` is true.
LoadProblem problemOf(const GError* error, bool redirectLimitReached) {
    if (error->domain == G_RESOLVER_ERROR) return LoadProblem::NameNotResolved;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
        return LoadProblem::ConnectionRefused;
    if (error->domain == G_TLS_ERROR) return LoadProblem::Certificate;
    // A redirect to such a port fails; the address itself commits an empty page (see
    // spoof_view.h).
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT))
        return LoadProblem::PortNotAllowed;
    // WebKit's own "too many redirects" error has no domain or code to tell it by: the count of
    // redirects does.
    if (redirectLimitReached) return LoadProblem::TooManyRedirects;
    return LoadProblem::Other;
}

// With an empty detail the line is the headline alone, e.g. "Server not found".
std::string problemSummary(LoadProblem problem, const std::string& detail) {
    const char* headline = textOf(problem).headline;
    return detail.empty() ? headline : std::string(headline) + ": " + detail;
}

std::string errorPageHtml(const char* uri, LoadProblem problem, const std::string& detail) {
    const ProblemText text = textOf(problem);
    // The host is escaped once, then wrapped in bold as the printf argument, not the format, so a
    // '%' in a host is printed as it stands.
    const std::string host = escaped(hostOf(uri).c_str());
    g_autofree char* explanation =
        g_strdup_printf(text.explanation, ("<b>" + host + "</b>").c_str());
    // Headlines are constant text and go in unescaped; the host, the detail and the address were
    // escaped above or are escaped here.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" +
           std::string(text.headline) + ": " + host +
           "</title><style>"
           "body { font: 15px/1.5 sans-serif; color: #2e3436; background: #f6f5f4; margin: 0; }"
           "main { max-width: 40em; margin: 12vh auto; padding: 0 1.5em; }"
           "h1 { font-size: 1.6em; font-weight: normal; }"
           "code { word-break: break-all; background: #e8e6e3; padding: 0 .2em; }"
           "</style></head><body><main><h1>" +
           text.headline + "</h1><p>" + explanation + "</p>" +
           (detail.empty() ? "" : "<p>" + escaped(detail.c_str()) + "</p>") + "<p>Address: <code>" +
           escaped(uri) + "</code></p></main></body></html>";
}

}  // namespace quillo

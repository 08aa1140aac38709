// One request of a spoof's chain in plain words, which the window, the JUnit file and
// index.html all show.

#include "browse/hop_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillo::test {
namespace {

// Each case builds a SpoofHop and the exact lines hopLines must return, in this order: the request
// line, "Reached by" only for a meta refresh, script or form, then Status, Referer, Sec-Fetch-Site
// and Referrer-Policy, each of the last two only when known. Every byte outside plain printable
// text is shown as \x and two lowercase hex digits, so "b\xc3\xbc" prints as "b\\xc3\\xbc" and a
// page's "\r\n" prints as "\\x0d\\x0a" rather than starting a new line.
TEST(HopText, EachHopIsItsLinesWithEveryByteOfAPageEscaped) {
    const struct {
        const char* name;
        SpoofHop hop;
        std::vector<std::string> lines;
    } cases[] = {
        {"all known",
         {"GET", "http://t.example/b\xc3\xbc", "https://r.example/\x01", 200u, "no-referrer", false,
          "cross-site", HopKind::Target, std::nullopt, 0u},
         {"GET http://t.example/b\\xc3\\xbc", "Status: 200", "Referer: https://r.example/\\x01",
          "Sec-Fetch-Site: cross-site", "Referrer-Policy: no-referrer"}},
        {"a redirect of no known code, no Referer",
         {"GET", "http://t.example/", std::nullopt, std::nullopt, std::nullopt, true, std::nullopt,
          HopKind::Redirect, std::nullopt, 12u},
         {"GET http://t.example/", "Status: a redirect (its code is not known)",
          "Referer: (none sent)"}},
        {"no answer, an empty Referer",
         {"POST", "http://t.example/", "", std::nullopt, std::nullopt, false, std::nullopt,
          HopKind::Target, std::nullopt, std::nullopt},
         {"POST http://t.example/", "Status: no answer yet", "Referer: "}},
        {"a page's line break",
         {"GET", "http://t.example/", "r", 302u, "a\r\nSet-Cookie: x", false, std::nullopt,
          HopKind::Target, std::nullopt, std::nullopt},
         {"GET http://t.example/", "Status: 302", "Referer: r",
          "Referrer-Policy: a\\x0d\\x0aSet-Cookie: x"}},
        // The page's own moves: how each was reached, and when.
        {"a meta refresh",
         {"GET", "http://t.example/next", "http://t.example/", 200u, std::nullopt, false,
          "same-origin", HopKind::MetaRefresh, 2000u, 2310u},
         {"GET http://t.example/next",
          "Reached by: the page's meta refresh (after 2000 ms), 2310 ms after the first request",
          "Status: 200", "Referer: http://t.example/", "Sec-Fetch-Site: same-origin"}},
        {"a script",
         {"GET", "http://t.example/", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt,
          HopKind::Script, std::nullopt, 300u},
         {"GET http://t.example/",
          "Reached by: a script of the page, 300 ms after the first request",
          "Status: no answer yet", "Referer: (none sent)"}},
        {"a form",
         {"POST", "http://t.example/sent", "http://t.example/", 200u, std::nullopt, false,
          std::nullopt, HopKind::Form, std::nullopt, std::nullopt},
         {"POST http://t.example/sent", "Reached by: a form the page submitted", "Status: 200",
          "Referer: http://t.example/"}},
    };
    // The expectations also fix how missing values read: an absent status is "no answer yet", or
    // "a redirect (its code is not known)" for a redirect hop, and an absent Referer is "(none
    // sent)" while an empty one stays "Referer: ". A meta refresh shows its delay ("after 2000
    // ms") and the time since the first request (2310 ms), and a form with no time shows neither.
    for (const auto& c : cases) EXPECT_EQ(hopLines(c.hop), c.lines) << c.name;
}

// A request as curl -v shows one: its request line and Host from its address, then every header
// it went with, each text escaped; nothing when its headers are not known.
TEST(HopText, ARequestsLinesAreItsRequestLineHostAndEveryHeader) {
    // The same two headers go with every address, so each case differs only in its request line
    // and Host, and a header's value is escaped just as a hop's lines are.
    const HttpHeaders headers = {{"Referer", "http://r.example/\x01"}, {"X-Empty", ""}};
    const struct {
        const char* address;
        std::vector<std::string> lines;
    } cases[] = {
        {"http://t.example/p?q=1#part",
         {"> GET /p?q=1 HTTP/1.1", "> Host: t.example", "> Referer: http://r.example/\\x01",
          "> X-Empty: "}},
        {"https://127.0.0.1:8443",
         {"> GET / HTTP/1.1 or HTTP/2", "> Host: 127.0.0.1:8443",
          "> Referer: http://r.example/\\x01", "> X-Empty: "}},
        {"http://[::1]:81/b\xc3\xbc",
         {"> GET /b\\xc3\\xbc HTTP/1.1", "> Host: [::1]:81", "> Referer: http://r.example/\\x01",
          "> X-Empty: "}},
    };
    // The path and query come from the address while the fragment is dropped ("#part"), and an
    // address with no path asks for "/". An https address may have gone over either protocol, so
    // its version reads "HTTP/1.1 or HTTP/2". Host keeps any port and an IPv6 address's brackets.
    for (const auto& c : cases) {
        SpoofHop hop;
        hop.method = "GET";
        hop.address = c.address;
        hop.sentHeaders = headers;
        EXPECT_EQ(requestLines(hop), c.lines) << c.address;
        // Without known headers the result is empty, with not even the request line or Host.
        hop.sentHeaders.reset();
        EXPECT_EQ(requestLines(hop), std::vector<std::string>{}) << c.address;
    }
}

}  // namespace
}  // namespace quillo::test

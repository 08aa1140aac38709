// The bytes of "What was sent", shown so that a person reads them exactly.

#include "browse/quillo_browser/sent_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillo::test {
namespace {

// Printable ASCII, percent escapes included, passes through unchanged. Control bytes, DEL, NUL and
// bytes above 0x7f (here the UTF-8 pair c3 bc) become \xNN in lowercase hex. A backslash is
// doubled, so a shown \x can only come from an escaped byte.
TEST(SentText, ShowsEveryByteThatIsNotPrintableEscaped) {
    // Where a case holds NUL, it is built with an explicit length, because a C string would end at
    // it. Literals are split where the next character could be read as part of a \x escape.
    const struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"http://a.example/p%C3%A4", "http://a.example/p%C3%A4"},
        {std::string("a\x0b"
                     "b\tc\x7f",
                     6),
         "a\\x0bb\\x09c\\x7f"},
        {std::string("\0z", 2), "\\x00z"},
        {"b\xc3\xbc"
         "cher",
         "b\\xc3\\xbccher"},
        {"back\\slash", "back\\\\slash"},
        {"", ""},
    };
    // Streaming the expected text names the failing case.
    for (const auto& c : cases) EXPECT_EQ(escapedBytes(c.bytes), c.shown) << c.shown;
}

// A landed spoof's log, with the helper's verdict on its document.referrer (see
// browse/spoof_record.h, whose rule has tests of its own).
SpoofLog landedLog(std::optional<std::string> referer, std::string documentReferrer, bool matches) {
    // Stage Done with a final address is what makes the view describe a landed page rather than a
    // journey still under way.
    SpoofLog log;
    log.stage = SpoofLog::Stage::Done;
    // A single hop to the target, answered 200 and sent cross-site; the Referer is whatever the
    // caller passes, including none.
    log.hops.push_back({"GET", "http://t.example/", std::move(referer), 200u, std::nullopt, false,
                        "cross-site", HopKind::Target, std::nullopt, std::nullopt});
    log.finalAddress = "http://t.example/";
    log.documentReferrer = std::move(documentReferrer);
    // The verdict is taken as given, not worked out from the two strings: "none sent" passes true
    // with no Referer, and the last check passes false for "x" against "y".
    log.referrerMatches = matches;
    return log;
}

// What the view says of the landed page, and whether it marks a difference from the Referer.
TEST(SentText, MarksADocumentReferrerThatIsNotTheRefererSent) {
    // This hop has no status and no Sec-Fetch-Site, and the log has an error. That yields "no
    // answer yet" and "Not loaded" instead of a landed page.
    SpoofLog failed;
    failed.stage = SpoofLog::Stage::Done;
    failed.hops.push_back({"GET",
                           "http://t.example/",
                           "http://a.example/",
                           std::nullopt,
                           std::nullopt,
                           false,
                           {},
                           HopKind::Target,
                           std::nullopt,
                           std::nullopt});
    failed.error = "Connection refused";
    SpoofLog away = landedLog("http://a.example/", "http://a.example/", true);
    // Setting navigatedAway alone is what brings in the note about later pages.
    away.navigatedAway = true;
    const struct {
        const char* name;
        SpoofLog log;
        std::string says;
    } cases[] = {
        {"same", landedLog("http://a.example/", "http://a.example/", true),
         "document.referrer: http://a.example/\ndocument.referrer is the Referer sent.\n"},
        {"other", landedLog("http://a.example/", "", false),
         "document.referrer: \n!! document.referrer differs from the Referer sent"},
        {"none sent", landedLog(std::nullopt, "", true),
         "   Referer: (none sent)\n   Sec-Fetch-Site: cross-site\n\nLanded on: "
         "http://t.example/\ndocument.referrer: \n"
         "document.referrer is the Referer sent.\n"},
        {"control byte",
         landedLog("a\x0b"
                   "b",
                   "a\x0b"
                   "b",
                   true),
         "   Referer: a\\x0bb\n   Sec-Fetch-Site: cross-site\n"},
        {"failed", failed,
         "   Status: no answer yet\n   Referer: http://a.example/\n\n"
         "Not loaded: Connection refused\n"},
        {"gone on", away, "later pages are not part of the spoof"},
    };
    // Each case only needs its phrase somewhere in the text. That lets a case check a fragment,
    // such as the difference mark without the line's end.
    for (const auto& c : cases) {
        const std::string text = sentText(c.log);
        EXPECT_NE(text.find(c.says), std::string::npos) << c.name << ":\n" << text;
    }
    // A false verdict must not also print the agreeing sentence.
    EXPECT_EQ(sentText(landedLog("x", "y", false)).find("is the Referer sent"), std::string::npos);
}

// With every header, each request's lines follow its own (see requestLines); a request whose
// headers are not known says so in their place.
TEST(SentText, EveryHeaderPutsEachRequestUnderItsHop) {
    // Only the first hop gets known headers. Its copy becomes a second hop reached by script with
    // its headers cleared, so it prints the unknown-headers line instead of "> " lines.
    SpoofLog log = landedLog("http://a.example/", "http://a.example/", true);
    log.hops.front().sentHeaders = HttpHeaders{{"Referer", "http://a.example/"}};
    SpoofHop moved = log.hops.front();
    moved.address = "http://t.example/next";
    moved.reachedBy = HopKind::Script;
    moved.sentHeaders.reset();
    log.hops.push_back(moved);
    // The text is cut before "\nThe page moved on", so only the hop list is compared. Its "> "
    // lines show the request line and Host, taken from the address, before the stored headers.
    EXPECT_EQ(sentText(log, SentDetail::EveryHeader)
                  .substr(0, sentText(log, SentDetail::EveryHeader).find("\nThe page moved on")),
              "1. GET http://t.example/\n   Status: 200\n   Referer: http://a.example/\n"
              "   Sec-Fetch-Site: cross-site\n   > GET / HTTP/1.1\n   > Host: t.example\n"
              "   > Referer: http://a.example/\n"
              "2. GET http://t.example/next\n   Reached by: a script of the page\n   Status: 200\n"
              "   Referer: http://a.example/\n   Sec-Fetch-Site: cross-site\n"
              "   (its headers are not known)\n");
}

}  // namespace
}  // namespace quillo::test

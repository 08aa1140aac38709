// The one rule for "document.referrer names the Referer sent", which the window and the report
// both read from the helper's record.

#include "browse/spoof_record.h"

#include <gtest/gtest.h>

#include <string>

#include "browse/web_address.h"

namespace quillo::test {
namespace {

// Each pair is checked both ways, so the rule must be symmetric. Differences a browser's own
// writing removes still match: case of scheme and host, a default port, an empty path, a fragment,
// a percent-encoded host against its IDNA form. Path, path case, port, scheme, host or an
// origin-only value do not match. Text that is not a web address matches only byte for byte, and
// an empty value matches only another empty one.
TEST(ReferrerRule, DocumentReferrerNamesTheRefererAsABrowserWritesIt) {
    const struct {
        const char* name;
        std::string sent, read;
        bool named;
    } cases[] = {
        {"the same bytes", "https://r.example/a", "https://r.example/a", true},
        {"a path added", "https://r.example", "https://r.example/", true},
        {"the host's case", "https://R.Example/A", "https://r.example/A", true},
        {"the scheme's case", "HTTPS://r.example/", "https://r.example/", true},
        {"a default port", "http://r.example:80/", "http://r.example/", true},
        {"a fragment", "https://r.example/p#top", "https://r.example/p", true},
        {"an IDNA host", "https://b%C3%BCcher.example/", "https://xn--bcher-kva.example/", true},
        {"another path", "https://r.example/a", "https://r.example/a/", false},
        {"the path's case", "https://r.example/A", "https://r.example/a", false},
        {"another port", "http://r.example:8080/", "http://r.example/", false},
        {"another scheme", "http://r.example/", "https://r.example/", false},
        {"another host", "https://r.example/", "https://other.example/", false},
        {"an origin only", "https://r.example/page", "https://r.example/", false},
        {"dropped", "https://r.example/", "", false},
        {"words, the same", "just some words", "just some words", true},
        {"words, dropped", "just some words", "", false},
        {"nothing sent, nothing read", "", "", true},
        {"another scheme's address", "android-app://com.example/", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(referrerNamedBy(c.sent, c.read), c.named) << c.name;
        EXPECT_EQ(referrerNamedBy(c.read, c.sent), c.named) << c.name << ", the other way";
    }
}

// An address needs an http or https scheme, in either case, and a non-empty host. A bare host and
// path, a file or data address, or a scheme with nothing after it do not qualify.
TEST(ReferrerRule, OnlyAnHttpOrHttpsAddressWithAHostIsAWebAddress) {
    for (const char* web : {"https://r.example/", "http://r.example", "HTTP://R.example:8080/a"})
        EXPECT_TRUE(isWebAddress(web)) << web;
    for (const char* other : {"", "just some words", "r.example/page", "file:///etc/passwd",
                              "android-app://com.example/", "https://", "data:text/plain,x"})
        EXPECT_FALSE(isWebAddress(other)) << other;
}

// What a page hands back is kept to the record's limits, cut at a character and marked.
TEST(RecordLimits, ALongTextIsCutAtACharacterAndSaysSo) {
    // A cut text keeps the bytes up to the limit, then a space, an ellipsis and the limit, with
    // 4096 written as 4 KiB. When the limit falls inside a UTF-8 sequence the partial character is
    // dropped: "ab" plus the two bytes of é, cut at 3, keeps only "ab".
    const struct {
        const char* name;
        std::string text;
        size_t limit;
        std::string kept;
    } cases[] = {
        {"within the limit", "abc", 3, "abc"},
        {"past it", "abcdef", 4, "abcd \xE2\x80\xA6 (cut at 4 bytes)"},
        {"in KiB", std::string(5000, 'a'), 4096,
         std::string(4096, 'a') + " \xE2\x80\xA6 (cut at 4 KiB)"},
        {"inside a character", "ab\xC3\xA9", 3, "ab \xE2\x80\xA6 (cut at 3 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(cappedText(c.text, c.limit), c.kept) << c.name;
}

// With 5000 long names, only the first kCookieNamesKept are kept, each cut to kCookieNameLimit,
// and one last entry counts the rest. The count of 4900 makes kCookieNamesKept 100 here.
TEST(RecordLimits, CookieNamesAreKeptToAHundredOfTheirLimit) {
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i)
        names.push_back("c" + std::to_string(i) + std::string(1000, 'x'));
    const std::vector<std::string> kept = cappedCookieNames(names);
    ASSERT_EQ(kept.size(), kCookieNamesKept + 1);
    for (size_t i = 0; i < kCookieNamesKept; ++i)
        EXPECT_EQ(kept[i], cappedText(names[i], kCookieNameLimit));
    EXPECT_EQ(kept.back(), "\xE2\x80\xA6 and 4900 more");
    // A short list comes back unchanged, with no count entry.
    EXPECT_EQ(cappedCookieNames({"a", "b"}), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace quillo::test

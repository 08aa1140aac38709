/*
 * Checks the two URL text helpers against tables of inputs paired with exact expected results,
 * then checks over every prefix of one long URL that neither helper returns more than it was given
 * and that StripQuery only cuts a tail. Each failed check prints the input that produced it.
 */
#include "urltext/url_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace quillo::test {
namespace {

// One case: the input handed to the function under test and the exact string it must return.
struct Example {
    std::string input;
    std::string result;
};

TEST(SiteNameFromUrl, WorkedExamples) {
    const Example examples[] = {
        {"http://www.example.com/index.html", "example"},
        {"http://www.example.com/", "example"},
        {"http://www.example.com", "example"},
        {"http://example.com/index.html", "example"},
        {"http://shop.example.com/", "shop"},
        {"http://shop.example.com/index.html", "shop.example"},
        {"example.com", "example"},
        {"www.example.com", "example"},
        {"http://www.example.co.uk/", "example"},
        {"http://www.example.co.uk/index.html", "example.co"},
        {"http://localhost/", ""},
        {"http://localhost/index.html", "localhost/index"},
        {"HTTP://WWW.EXAMPLE.COM/", "EXAMPLE"},
        {"http://Www.Example.com/", "Example"},
        {"http://example.com/www.page.html", "page"},
        {"http://awww.example.com/", "example"},
        {"http://www.example.com/a//b.html", "b"},
        {"http://www.example.com/search.html?q=a.b", "example.com/search"},
        {"http://www.example.com/?id=5", "example"},
        {"example", ""},
        {"", ""},
        // Edges of the primitives: a dot first, "www." or "//" at the very end.
        {".", ""},
        {"..", ""},
        {"a.www.", "a"},
        {"www..", ""},
        {"x//.y", ""},
        {"\xE9t\xE9.www.caf\xC3\xA9.fr", "caf\xC3\xA9"},
    };
    for (const Example& e : examples) EXPECT_EQ(SiteNameFromUrl(e.input), e.result) << e.input;
}

// StripQuery cuts at the first '?' even when it comes after a '#' or an embedded NUL, so
// "a#frag?q" gives "a#frag". Input with no '?' comes back unchanged, and a lone "?id=7" gives "".
TEST(StripQuery, WorkedExamples) {
    const Example examples[] = {
        {"http://www.example.com/page.html?id=7&x=1", "http://www.example.com/page.html"},
        {"http://www.example.com/page.html", "http://www.example.com/page.html"},
        {"http://www.example.com/page.html#top", "http://www.example.com/page.html#top"},
        {"http://www.example.com/?a=1?b=2", "http://www.example.com/"},
        {"http://www.example.com/page.html?", "http://www.example.com/page.html"},
        {"?id=7", ""},
        {"", ""},
        {"a#frag?q", "a#frag"},
        {std::string("nul\0?x", 6), std::string("nul\0", 4)},
    };
    for (const Example& e : examples) EXPECT_EQ(StripQuery(e.input), e.result) << e.input;
}

TEST(UrlRules, NeverReturnMoreThanTheirInput) {
    // Every prefix of a URL that exercises every step.
    const std::string url = "HTTP://awww.Shop.www.example.co.uk/a//b.c?d=e.f?g";
    // n runs up to url.size() inclusive, so both the empty prefix and the whole URL are checked.
    for (size_t n = 0; n <= url.size(); ++n) {
        const std::string input = url.substr(0, n);
        EXPECT_LE(SiteNameFromUrl(input).size(), input.size()) << input;
        EXPECT_LE(StripQuery(input).size(), input.size()) << input;
        // rfind(x, 0) == 0 means input starts with x, so StripQuery may only drop characters from
        // the end.
        EXPECT_EQ(input.rfind(StripQuery(input), 0), 0u) << input;
    }
}

}  // namespace
}  // namespace quillo::test

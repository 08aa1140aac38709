// The Sec-Fetch-Site of a spoof's requests, as a click on a link of the referrer's page gives it.
// (That WebKit's own click gives the same is proved through the helper: click_like_spoof_test.)

#include "browse/quillo_browser/fetch_site.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillo::test {
namespace {

std::optional<std::string> valueOf(std::optional<FetchSite> site) {
    if (!site) return std::nullopt;
    return fetchSiteValue(*site);
}

// The value of each request of a chain, from the first.
std::vector<std::optional<std::string>> chainValues(const std::string& referrer,
                                                    const std::vector<std::string>& chain) {
    std::vector<std::optional<std::string>> values;
    std::optional<FetchSite> before;
    for (const std::string& address : chain) {
        before = fetchSiteOf(referrer, address, before);
        values.push_back(valueOf(before));
    }
    return values;
}

TEST(FetchSite, OneRequest) {
    const struct {
        const char* referrer;
        const char* address;
        std::optional<std::string> expected;
    } cases[] = {
        {"https://news.example/story", "https://news.example/other?q=1", "same-origin"},
        {"https://news.example:443/story", "https://NEWS.example/", "same-origin"},
        {"http://news.example/", "http://news.example:80/x", "same-origin"},
        {"https://news.example/", "https://news.example:8443/", "same-site"},
        {"https://www.news.example/", "https://shop.news.example/", "same-site"},
        {"https://a.example.co.uk/", "https://b.example.co.uk/", "same-site"},
        // A public suffix's two names are two sites.
        {"https://a.co.uk/", "https://b.co.uk/", "cross-site"},
        {"https://alice.github.io/", "https://bob.github.io/", "cross-site"},
        // Names under a suffix no list has: the last label is taken for it, as WebKit does.
        {"http://a.site.localhost:8001/", "http://b.site.localhost:8002/", "same-site"},
        {"http://a.localhost/", "http://b.localhost/", "cross-site"},
        {"http://127.0.0.1:8001/", "http://127.0.0.1:8002/", "same-site"},
        {"http://127.0.0.1/", "http://localhost/", "cross-site"},
        {"http://[::1]:8001/", "http://[::1]:8002/", "same-site"},
        {"http://news.example/", "https://news.example/", "cross-site"},
        {"https://news.example/", "https://other.example/", "cross-site"},
        {"https://b%C3%BCcher.example/", "https://xn--bcher-kva.example/x", "same-origin"},
        {"https://news.example/", "not an address", "cross-site"},
        // No page started it: WebKit's own value stays.
        {"", "https://news.example/", std::nullopt},
        {"just words", "https://news.example/", std::nullopt},
        {"ftp://news.example/", "https://news.example/", std::nullopt},
        {"https:///nohost", "https://news.example/", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.referrer) + " -> " + c.address);
        EXPECT_EQ(valueOf(fetchSiteOf(c.referrer, c.address, std::nullopt)), c.expected);
    }
}

// Over a redirect chain a request is never less cross than the one before it.
TEST(FetchSite, AChainOnlyBecomesMoreCross) {
    const std::string referrer = "https://www.news.example/story";
    EXPECT_EQ(chainValues(referrer, {"https://www.news.example/a", "https://shop.news.example/b",
                                     "https://www.news.example/c"}),
              (std::vector<std::optional<std::string>>{"same-origin", "same-site", "same-site"}));
    EXPECT_EQ(chainValues(referrer, {"https://www.news.example/a", "https://other.example/b",
                                     "https://www.news.example/c"}),
              (std::vector<std::optional<std::string>>{"same-origin", "cross-site", "cross-site"}));
    EXPECT_EQ(chainValues("words", {"https://www.news.example/a", "https://other.example/b"}),
              (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace quillo::test

// What reaches a web server when Quillo spoofs: the bytes the loopback server recorded.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/browse/helper_fixture.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"

namespace quillo::test {
namespace {

// The target carries a query of its own, which must arrive untouched.
const std::string kTargetPath = "/landing/page.html?a=1&b=two%20words&c=%C3%A9";

struct RefererCase {
    const char* name;
    std::string referrer;
    std::string arrives;
};

const RefererCase kRefererCases[] = {
    {"CrossOriginUrlIsCutBeforeItsQuery", "https://news.example.com/story/42?id=7&utm_source=feed",
     "https://news.example.com/story/42"},
    {"EmptyReferrerArrivesEmpty", "", ""},
    {"TextThatIsNotAUrlArrivesAsItStands", "just some words", "just some words"},
    {"NonAsciiArrivesPercentEncodedOnce", "https://bücher.example/straße?q=ä",
     "https://b%C3%BCcher.example/stra%C3%9Fe"},
};

void PrintTo(const RefererCase& c, std::ostream* out) { *out << c.name; }

class SpoofDelivery : public HelperTest, public ::testing::WithParamInterface<RefererCase> {};

TEST_P(SpoofDelivery, TheTargetRequestCarriesOneRefererWithTheCutReferrer) {
    LoopbackHttpServer server;
    spoof(server.url(kTargetPath), spoofReferrer(GetParam().referrer));
    ASSERT_TRUE(server.waitForRequests(1, kHelperWait));

    const std::vector<std::string> heads = server.heads();
    ASSERT_EQ(requestTarget(heads.front()), kTargetPath) << heads.front();
    ASSERT_EQ(headsFor(heads, kTargetPath).size(), 1u);
    EXPECT_EQ(headerValues(heads.front(), "Referer"), std::vector<std::string>{GetParam().arrives})
        << heads.front();
}

INSTANTIATE_TEST_SUITE_P(Referrers, SpoofDelivery, ::testing::ValuesIn(kRefererCases),
                         [](const auto& info) { return std::string(info.param.name); });

using SpoofRequests = HelperTest;

// A runtime folder that is not the user's own private one (here: open to others) is not used:
// the spoof opens all the same, as without one.
TEST_F(SpoofRequests, ARuntimeFolderOpenToOthersIsNotUsedAndTheSpoofStillOpens) {
    ASSERT_EQ(::chmod(runtime_.c_str(), 0755), 0);
    LoopbackHttpServer server;
    spoof(server.url(kTargetPath), spoofReferrer("https://one.example/a?x=1"));
    EXPECT_EQ(headerValues(onlyHeadFor(server, kTargetPath), "Referer"),
              std::vector<std::string>{"https://one.example/a"});
    EXPECT_FALSE(std::filesystem::exists(runtime_ + "/quillo-browser"))
        << "the helper used the folder";
}

TEST_F(SpoofRequests, OnlyTheTargetRequestCarriesTheChosenReferer) {
    LoopbackHttpServer server(
        "<!DOCTYPE html><html><head><title>With an image</title></head>"
        "<body><img src=\"/pixel.png\"></body></html>");
    spoof(server.url(kTargetPath), spoofReferrer("https://chosen.example/page?q=1"));
    ASSERT_TRUE(server.waitForRequests(2, kHelperWait));

    const std::vector<std::string> target = headsFor(server.heads(), kTargetPath);
    const std::vector<std::string> image = headsFor(server.heads(), "/pixel.png");
    ASSERT_EQ(target.size(), 1u);
    ASSERT_EQ(image.size(), 1u);
    EXPECT_EQ(headerValues(target.front(), "Referer"),
              std::vector<std::string>{"https://chosen.example/page"});
    // The page's own requests get the referrer WebKit gives them: the page itself.
    EXPECT_EQ(headerValues(image.front(), "Referer"),
              std::vector<std::string>{server.url(kTargetPath)})
        << image.front();
}

}  // namespace
}  // namespace quillo::test

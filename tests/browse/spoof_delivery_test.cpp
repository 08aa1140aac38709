// What reaches a web server when Quillo spoofs: the bytes the loopback server recorded.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/helper_fixture.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"

namespace quillo::test {
namespace {

// The target carries a query of its own, which must arrive untouched.
const std::string kTargetPath = "/landing/page.html?a=1&b=two%20words&c=%C3%A9";

using SpoofRequests = HelperTest;

// The target's request carries one Referer, the referrer cut before its query, for the kinds of
// referrer that WebKit could treat otherwise (empty, not a URL, bytes of 128 and above,
// percent-encoded); one helper takes them all. The target's own query arrives untouched.
TEST_F(SpoofRequests, TheTargetRequestCarriesOneRefererWithTheCutReferrer) {
    const struct {
        const char* name;
        std::string referrer, arrives;
    } cases[] = {
        {"a URL cut before its query", "https://news.example.com/story/42?id=7&utm_source=feed",
         "https://news.example.com/story/42"},
        {"an empty referrer", "", ""},
        {"text that is not a URL", "just some words", "just some words"},
        {"bytes of 128 and above", "https://bücher.example/straße?q=ä",
         "https://b%C3%BCcher.example/stra%C3%9Fe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        spoof(server.url(kTargetPath), spoofReferrer(c.referrer));
        const std::string head = onlyHeadFor(server, kTargetPath);
        EXPECT_EQ(requestTarget(head), kTargetPath) << head;
        EXPECT_EQ(headerValues(head, "Referer"), std::vector<std::string>{c.arrives}) << head;
    }
}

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

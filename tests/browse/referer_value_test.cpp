/*
 * Checks that refererValue gives the cut referrer as a header value: bytes of 0x80 and above
 * become %XX in uppercase hex, while other bytes and an existing percent-encoding are left as they
 * are, and an empty or non-URL referrer passes through unchanged. A CR, LF or NUL anywhere makes
 * it throw QuilloError instead of returning a value.
 */
#include "browse/referer_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/quillo_error.h"

namespace quillo::test {
namespace {

using namespace std::string_literals;

TEST(RefererValue, IsTheCutReferrerWithHighBytesEncoded) {
    struct Case {
        std::string cut;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"https://r.example/page", "https://r.example/page"},
        {"", ""},
        {"not a url at all", "not a url at all"},
        {"https://bücher.example/straße", "https://b%C3%BCcher.example/stra%C3%9Fe"},
        {"\x80\xff\x7f~", "%80%FF\x7f~"},
        // What is already percent-encoded is left alone: encoded once, never twice.
        {"https://r.example/%C3%A9", "https://r.example/%C3%A9"},
    };
    for (const Case& c : cases) EXPECT_EQ(refererValue(c.cut), c.value) << c.cut;
}

TEST(RefererValue, RefusesLineBreaksAndNul) {
    const std::vector<std::string> smuggling = {
        "https://r.example/\r\nX-Evil: 1",
        "https://r.example/\nX-Evil: 1",
        "https://r.example/\r",
        "\nstart",
        "https://r.example/\0tail"s,
        "\0"s,
    };
    // Each of these throws, whether the break or NUL comes first, last or alone.
    for (const std::string& cut : smuggling) EXPECT_THROW(refererValue(cut), QuilloError) << cut;
}

}  // namespace
}  // namespace quillo::test

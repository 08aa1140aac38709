/*
 * Checks that buildRefererHeader makes one "Referer: value\r\n" line and that refererHeaderValue
 * reads the value back. The value percent-encodes each byte of 0x80 or above in uppercase hex, so
 * "ü" (bytes C3 BC) becomes %C3%BC, and it leaves every other byte as it is, including 0x7f and an
 * existing %XX. A CR, LF or NUL anywhere throws QuilloError instead.
 */
#include "browse/referer_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/quillo_error.h"

namespace quillo {
namespace {

using namespace std::string_literals;

TEST(RefererHeader, BuildsOneHeaderLineWithHighBytesEncoded) {
    struct Case {
        std::string cut;
        std::string header;
    };
    const std::vector<Case> cases = {
        {"https://r.example/page", "Referer: https://r.example/page\r\n"},
        {"", "Referer: \r\n"},
        {"not a url at all", "Referer: not a url at all\r\n"},
        {"https://bücher.example/straße", "Referer: https://b%C3%BCcher.example/stra%C3%9Fe\r\n"},
        {"\x80\xff\x7f~", "Referer: %80%FF\x7f~\r\n"},
        // What is already percent-encoded is left alone: encoded once, never twice.
        {"https://r.example/%C3%A9", "Referer: https://r.example/%C3%A9\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buildRefererHeader(c.cut), c.header) << c.cut;
        // Offset 9 skips "Referer: " and the length leaves out the 2 bytes of "\r\n", so "Referer:
        // \r\n" (11 bytes) yields the empty value.
        EXPECT_EQ(refererHeaderValue(c.header), c.header.substr(9, c.header.size() - 11));
    }
}

TEST(RefererHeader, RefusesLineBreaksAndNul) {
    const std::vector<std::string> smuggling = {
        "https://r.example/\r\nX-Evil: 1",
        "https://r.example/\nX-Evil: 1",
        "https://r.example/\r",
        "\nstart",
        "https://r.example/\0tail"s,
        "\0"s,
    };
    // A lone CR, a lone LF and a NUL each throw, wherever they stand, so no input can end the line
    // early and add a header of its own.
    for (const std::string& cut : smuggling)
        EXPECT_THROW(buildRefererHeader(cut), QuilloError) << cut;
}

}  // namespace
}  // namespace quillo

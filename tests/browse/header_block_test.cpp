#include "browse/header_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo {
namespace {

using namespace std::string_literals;

TEST(HeaderBlock, ParsesHeaderLines) {
    std::optional<std::vector<HeaderLine>> none = parseHeaderBlock("");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    std::optional<std::vector<HeaderLine>> lines =
        parseHeaderBlock("Referer: https://r.example/a b\r\nX-Empty: \r\nX-Colon: a: b\r\n");
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 3u);
    EXPECT_EQ((*lines)[0].name, "Referer");
    EXPECT_EQ((*lines)[0].value, "https://r.example/a b");
    EXPECT_EQ((*lines)[1].name, "X-Empty");
    EXPECT_EQ((*lines)[1].value, "");
    EXPECT_EQ((*lines)[2].name, "X-Colon");
    EXPECT_EQ((*lines)[2].value, "a: b");
}

TEST(HeaderBlock, RejectsMalformedHeaderLines) {
    const std::vector<std::string> bad = {
        "Referer: x",                // no line end
        "Referer: x\n",              // a bare LF
        "Referer: x\r\nReferer: y",  // the last line unfinished
        "Referer: a\rb\r\n",         // a CR inside the value
        "Referer: a\nb: c\r\n",      // an LF inside
        "Referer: a\0b\r\n"s,        // a NUL inside
        "Referer:x\r\n",             // no blank after the colon
        ": x\r\n",                   // no name
        "Refe rer: x\r\n",           // a name is one token
        "Ref\x01: x\r\n",            // of visible characters only
        "\r\n",                      // an empty line
    };
    for (const std::string& block : bad) EXPECT_FALSE(parseHeaderBlock(block)) << block;
}

}  // namespace
}  // namespace quillo

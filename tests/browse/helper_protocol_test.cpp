#include "browse/helper_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo {
namespace {

using namespace std::string_literals;

TEST(HelperProtocol, EncodesTheMagicLineAndTwoNetstrings) {
    EXPECT_EQ(encodeSpoofRequest({"http://t.example/?a=1", "Referer: x\r\n"}),
              "QUILLO-SPOOF 1\n21:http://t.example/?a=1,12:Referer: x\r\n,");
    EXPECT_EQ(encodeSpoofRequest({"", ""}), "QUILLO-SPOOF 1\n0:,0:,");
}

TEST(HelperProtocol, DecodesWhatItEncodes) {
    const std::vector<SpoofRequest> cases = {
        {"http://127.0.0.1:8080/landing?a=1&b=two", "Referer: https://r.example/page\r\n"},
        {"", ""},
        {"", "Referer: \r\n"},
        // Bytes that look like the framing itself, and bytes no URL holds.
        {"12:,3:,\n,", "A: 1\r\nB: 2\r\n"},
        {"nul\0inside\xff\x80"s, "Referer: caf%C3%A9\r\n"},
        {std::string(100000, 'x'), std::string(5000, 'h')},
    };
    for (const SpoofRequest& request : cases) {
        std::optional<SpoofRequest> decoded = decodeSpoofRequest(encodeSpoofRequest(request));
        ASSERT_TRUE(decoded) << request.target.substr(0, 40);
        EXPECT_EQ(decoded->target, request.target);
        EXPECT_EQ(decoded->headers, request.headers);
    }
}

TEST(HelperProtocol, RejectsEveryCutShortOrExtendedRequest) {
    const std::string whole = encodeSpoofRequest({"http://t.example/", "Referer: r\r\n"});
    ASSERT_TRUE(decodeSpoofRequest(whole));
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(decodeSpoofRequest(whole.substr(0, n))) << "first " << n << " bytes";
    EXPECT_FALSE(decodeSpoofRequest(whole + ","));
    EXPECT_FALSE(decodeSpoofRequest(whole + "0:,"));
}

TEST(HelperProtocol, RejectsMalformedFraming) {
    const std::vector<std::string> bad = {
        "QUILLO-SPOOF 2\n1:a,0:,",            // another version
        "quillo-spoof 1\n1:a,0:,",            // the magic line is exact
        "QUILLO-SPOOF 1\r\n1:a,0:,",          // so is its line end
        "QUILLO-SPOOF 1\n2:a,0:,",            // length says more than there is
        "QUILLO-SPOOF 1\n1:ab,0:,",           // length says less
        "QUILLO-SPOOF 1\n1:a;0:,",            // no comma after the bytes
        "QUILLO-SPOOF 1\n:a,0:,",             // no length
        "QUILLO-SPOOF 1\n-1:a,0:,",           // not a length
        "QUILLO-SPOOF 1\n 1:a,0:,",           // nor this
        "QUILLO-SPOOF 1\n1a,0:,",             // no colon
        "QUILLO-SPOOF 1\n99999999999:a,0:,",  // more digits than any bound allows
        "QUILLO-SPOOF 1\n1:a,",               // the header block is missing
    };
    for (const std::string& bytes : bad) EXPECT_FALSE(decodeSpoofRequest(bytes)) << bytes;
}

TEST(HelperProtocol, ParsesHeaderLines) {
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

TEST(HelperProtocol, RejectsMalformedHeaderLines) {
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

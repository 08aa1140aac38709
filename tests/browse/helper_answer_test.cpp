// The helper itself, given requests directly on its launch socket.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/helper_protocol.h"
#include "tests/browse/helper_fixture.h"

namespace quillo::test {
namespace {

using namespace std::string_literals;

using HelperAnswer = HelperTest;

// Each bad request must make the helper exit with status 2 and send an answer of exactly one line.
// rfind at 0 checks the "ERROR " prefix, and the first newline must be the last byte.
TEST_F(HelperAnswer, RefusesABadRequestWithAnErrorAndExitStatus2) {
    const std::string good = encodeSpoofRequest({"http://127.0.0.1:9/", "Referer: r\r\n"});
    // The cases are an empty request, plain HTTP, the good encoding cut by one byte or followed by
    // extra bytes, and well-encoded requests whose header block has a bare LF or a NUL.
    const std::vector<std::string> bad = {
        "",
        "GET / HTTP/1.1\r\n\r\n",
        good.substr(0, good.size() - 1),
        good + "trailing",
        encodeSpoofRequest({"http://127.0.0.1:9/", "Referer: r\n"}),
        encodeSpoofRequest({"http://127.0.0.1:9/", "Referer: r\r\nX: a\0b\r\n"s}),
    };
    for (const std::string& bytes : bad) {
        const DirectRun run = runHelperWithRequest(bytes);
        EXPECT_EQ(run.exitStatus, 2) << bytes;
        EXPECT_EQ(run.answer.rfind("ERROR ", 0), 0u) << run.answer;
        EXPECT_EQ(run.answer.find('\n'), run.answer.size() - 1) << "one line: " << run.answer;
    }
}

TEST_F(HelperAnswer, RefusesARequestBeyondItsBound) {
    // The bytes are all 'x' and make no valid encoding, so only their length decides this answer.
    const DirectRun run = runHelperWithRequest(std::string(kMaxRequestBytes + 1, 'x'));
    EXPECT_EQ(run.answer, "ERROR The request is too long\n");
    EXPECT_EQ(run.exitStatus, 2);
}

// The request is valid, so only the display can fail. That failure gives status 1, not the 2 of a
// bad request.
TEST_F(HelperAnswer, SaysWhenThereIsNoDisplay) {
    ::setenv("DISPLAY", ":64999", 1);  // Xvfb never runs there in these tests
    const DirectRun run =
        runHelperWithRequest(encodeSpoofRequest({"http://127.0.0.1:9/", "Referer: r\r\n"}));
    EXPECT_EQ(run.answer, "ERROR Cannot open the display\n");
    EXPECT_EQ(run.exitStatus, 1);
}

}  // namespace
}  // namespace quillo::test

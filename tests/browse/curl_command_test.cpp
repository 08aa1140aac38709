// A request of a spoof's journey as a curl command that a POSIX shell runs as it is.

#include "browse/curl_command.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"

namespace quillo::test {
namespace {

// What /bin/sh writes on its standard output for `command`, run in `folder`; none when it did
// not end with status 0.
std::optional<std::string> shellOutput(const std::string& command, const std::string& folder) {
    const char* shell[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    gchar* output = nullptr;
    gint status = -1;
    if (!g_spawn_sync(folder.c_str(), const_cast<gchar**>(shell), nullptr,
                      G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &output, nullptr, &status,
                      nullptr))
        return std::nullopt;
    std::string written = output ? output : "";
    g_free(output);
    if (!g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
    return written;
}

// The shell takes each quoted text as one word with its bytes exactly, and runs nothing in it.
TEST(ShellQuoted, IsOneWordOfTheSameBytesWhateverTheyAre) {
    const std::string texts[] = {
        "",
        "plain",
        "it's",
        "''",
        "'\\''",
        "$(touch ran)",
        "`touch ran`",
        "${HOME} $HOME",
        "a\\b\\\\c",
        "\"double\"",
        "; touch ran & touch ran | touch ran",
        "* ? [a] {b,c} ~",
        "line\nbreak\ttab",
        "b\xc3\xbc"
        "cher \x01\x7f\xff",
        "-n",
    };
    TempFolder folder;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(shellOutput("printf '%s' " + shellQuoted(text), folder.path()), text);
    }
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{});
}

// The command sends the hop's request again: its method, every header WebKit sent (an empty one
// empty), and its address, brackets and all; curl writes Host and the connection's headers
// itself.
TEST(CurlCommand, SendsTheHopsRequestAgain) {
    LoopbackHttpServer server;
    SpoofHop hop;
    hop.method = "GET";
    hop.address = server.url("/page?a=[1]&b={2}&c='3'");
    hop.sentHeaders = HttpHeaders{
        {"Referer", "http://r.example/it's $(touch ran)"},
        {"Host", "elsewhere.example"},
        {"Connection", "close, upgrade"},
        {"X-Empty", ""},
        {"Accept", "text/html,*/*;q=0.8"},
        {"Sec-Fetch-Site", "cross-site"},
    };
    const std::optional<std::string> command = curlCommand(hop);
    ASSERT_TRUE(command);
    TempFolder folder;
    ASSERT_TRUE(shellOutput(*command + " --silent --output /dev/null", folder.path())) << *command;
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{});

    ASSERT_EQ(server.heads().size(), 1u);
    const std::string head = server.heads().front();
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /page?a=[1]&b={2}&c='3' HTTP/1.1");
    const struct {
        const char* name;
        std::vector<std::string> values;
    } received[] = {
        {"Referer", {"http://r.example/it's $(touch ran)"}},
        {"Host", {"127.0.0.1:" + std::to_string(server.port())}},
        {"X-Empty", {""}},
        {"Accept", {"text/html,*/*;q=0.8"}},
        {"Sec-Fetch-Site", {"cross-site"}},
    };
    for (const auto& header : received)
        EXPECT_EQ(headerValues(head, header.name), header.values) << header.name << "\n" << head;
    EXPECT_EQ(headerValues(head, "Connection"), std::vector<std::string>{}) << head;

    hop.method = "POST";
    ASSERT_TRUE(shellOutput(*curlCommand(hop) + " --silent --output /dev/null", folder.path()));
    ASSERT_EQ(server.heads().size(), 2u);
    EXPECT_EQ(server.heads().back().rfind("POST /page?", 0), 0u) << server.heads().back();
}

// Without the request's own headers, or with its address cut, no command could send it again.
TEST(CurlCommand, IsNoneForARequestNotKnownWhole) {
    SpoofHop unknown;
    unknown.method = "GET";
    unknown.address = "http://t.example/";
    EXPECT_EQ(curlCommand(unknown), std::nullopt);
    SpoofHop cut = unknown;
    cut.sentHeaders = HttpHeaders{};
    cut.address = cappedText("http://t.example/" + std::string(kAddressLimit, 'a'), kAddressLimit);
    EXPECT_EQ(curlCommand(cut), std::nullopt);
    cut.address = "http://t.example/" + std::string(kAddressLimit - 17, 'a');
    EXPECT_NE(curlCommand(cut), std::nullopt);
}

}  // namespace
}  // namespace quillo::test

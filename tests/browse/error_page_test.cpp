// What a spoof's window shows when its page cannot be had: its own page naming what happened and
// the host (seen here in the window's title, which is the page's).

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/helper_fixture.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/loopback_tls_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_windows.h"

namespace quillo::test {
namespace {

const char kChosen[] = "http://chosen.example/from.html";
// WebKit follows 20 redirects in a load; so does the spoof's chain.
constexpr size_t kRedirectLimit = 20;
constexpr int kCertificateWindows = 8;

// A loopback address where nothing listens: a port the system gave out, closed again.
std::string refusingUrl() {
    uint16_t port = 0;
    ::close(listenOnLoopback(port));
    return "http://127.0.0.1:" + std::to_string(port) + "/page";
}

class ErrorPage : public HelperOnScreenTest {
protected:
    // Each case opens a window of its own in the same helper.
    bool showsWindowsTitled(pid_t helper, const std::string& title, size_t count) {
        return waitUntil(
            [&] {
                size_t titled = 0;
                for (const TopWindow& w : x_->windowsOf(helper)) titled += w.title == title;
                return titled >= count;
            },
            kHelperWait);
    }
};

TEST_F(ErrorPage, NamesWhatHappenedAndTheHost) {
    LoopbackHttpServer server;
    server.addRedirect("/loop", 302, server.url("/loop"));
    // Past the spoof's chain: the page moves on by script into a loop the engine follows.
    server.addPage("/jump", "<script>location.href = '/engine-loop'</script>");
    server.addRedirect("/engine-loop", 302, server.url("/engine-loop"));
    // Port 9 (discard) is one WebKit keeps web pages off, directly or through a redirect.
    const std::string blockedPort = "http://127.0.0.1:9/page";
    server.addRedirect("/to-blocked-port", 302, blockedPort);
    LoopbackTlsServer untrusted(makeLoopbackIdentity());
    struct Case {
        std::string target;
        std::string title;
        std::function<void()> alsoCheck;
    };
    std::vector<Case> cases = {
        {refusingUrl(), "Connection refused: 127.0.0.1", [] {}},
        {blockedPort, "Port not allowed: 127.0.0.1", [] {}},
        {server.url("/to-blocked-port"), "Port not allowed: 127.0.0.1", [] {}},
        {server.url("/loop"), "Too many redirects: 127.0.0.1",
         [&] {
             // The first request and the redirects followed, each with the spoofed value.
             const std::vector<std::string> loop = headsFor(server.heads(), "/loop");
             EXPECT_EQ(loop.size(), kRedirectLimit + 1);
             for (const std::string& head : loop)
                 EXPECT_EQ(headerValues(head, "Referer"), std::vector<std::string>{kChosen});
         }},
        {server.url("/jump"), "Too many redirects: 127.0.0.1",
         [&] {
             const std::vector<std::string> loop = headsFor(server.heads(), "/engine-loop");
             EXPECT_EQ(loop.size(), kRedirectLimit + 1);
             for (const std::string& head : loop)
                 EXPECT_EQ(headerValues(head, "Referer"),
                           std::vector<std::string>{server.url("/jump")});
         }},
    };
    // No exception for the certificate here: the TLS handshake is refused, so no request (and
    // no Referer) ever reaches the server. WebKit connects ahead of a load, and the refusal
    // of that early connection can reach the load as a bare cancel; several windows give that
    // race several chances to show "Page not loaded" instead.
    for (int window = 0; window < kCertificateWindows; ++window)
        cases.push_back({untrusted.url("/page"), "Certificate not trusted: 127.0.0.1", [&] {
                             EXPECT_GE(untrusted.refusedHandshakes(), 1);
                             EXPECT_TRUE(untrusted.heads().empty());
                         }});
    std::map<std::string, size_t> shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const pid_t helper = spoof(c.target, spoofReferrer(kChosen));
        EXPECT_TRUE(showsWindowsTitled(helper, c.title, ++shown[c.title])) << [&] {
            std::string titles;
            for (const TopWindow& w : x_->windowsOf(helper)) titles += " [" + w.title + "]";
            return "windows:" + titles;
        }();
        c.alsoCheck();
    }
}

// A server that sends the browser on to a local file ends the page's process in WebKit (before
// the helper hears of the redirect): the window says so instead of going blank.
TEST_F(ErrorPage, ARedirectToALocalFileEndsInAPageThatSaysSo) {
    LoopbackHttpServer server;
    server.addRedirect("/to-file", 302, "file:///etc/hostname");
    const pid_t helper = spoof(server.url("/to-file"), spoofReferrer(kChosen));
    EXPECT_TRUE(showsWindowsTitled(helper, "Page stopped: 127.0.0.1", 1))
        << (x_->windowsOf(helper).empty() ? "no window" : x_->windowsOf(helper).front().title);
}

}  // namespace
}  // namespace quillo::test

// A spoof's requests read as a click on a link of the referrer's page. The reference is WebKit's
// own click, made here: the helper's window loads a page at the referrer's address whose link
// goes to the target, and the link is clicked with a real input event. The spoof of the same
// target with that page's address as the referrer must then send, on every request of the
// chain, the same header lines in the same order as the click did, the Referer's value aside.
// Where the referrer names no page (empty, or not an address), the reference is the target
// typed into the window's address bar.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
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

// A request head's lines, without its Referer line.
std::vector<std::string> linesBesidesReferer(const std::string& head) {
    std::vector<std::string> lines;
    std::istringstream in(head);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Referer:", 0) != 0) lines.push_back(line);
    return lines;
}

// One request of a row's chain, where it arrives.
struct Arrival {
    std::string address;
    std::string path;
    std::function<std::vector<std::string>()> heads;
};

class ClickLikeSpoof : public HelperOnScreenTest {
protected:
    // The helper's window whose title is `title` (an empty one when there is none).
    TopWindow windowTitled(pid_t helper, const std::string& title) {
        for (const TopWindow& w : x_->windowsOf(helper))
            if (w.title == title) return w;
        return {};
    }

    // Opens `page` in a window of the helper (with no referrer), and waits for its title.
    TopWindow openPage(const std::string& page, const std::string& title) {
        helper_ = spoof(page, "");
        EXPECT_TRUE(waitUntil([&] { return windowTitled(helper_, title).id != 0; }, kHelperWait))
            << title;
        return windowTitled(helper_, title);
    }

    static bool arrived(const Arrival& arrival, size_t count) {
        return waitUntil([&] { return headsFor(arrival.heads(), arrival.path).size() >= count; },
                         kHelperWait);
    }

    pid_t helper_ = -1;
};

TEST_F(ClickLikeSpoof, EachRequestIsWhatWebKitsOwnClickSends) {
    LoopbackHttpServer server, other;
    const LoopbackIdentity identity = makeLoopbackIdentity();
    LoopbackTlsServer tls(identity);
    trustLoopbackCertificate(identity);
    const auto at = [](const LoopbackHttpServer& s) { return [&s] { return s.heads(); }; };
    const auto http = [](const std::string& host, const LoopbackHttpServer& s) {
        return "http://" + host + ":" + std::to_string(s.port());
    };
    // Two names of one site, and that site's loopback address: the names under "localhost"
    // reach the loopback servers without a resolver of their own (RFC 6761), and WebKit sends
    // Fetch Metadata to them as to any loopback address.
    const std::string siteA = http("a.site.localhost", server);
    const std::string siteB = http("b.site.localhost", other);
    // Its first request goes to another site, whose 302 comes back to the referrer's origin.
    other.addRedirect("/chain/hop", 302, server.url("/chain/back"));

    const struct Row {
        const char* name;
        // The referrer's page, with a link to the chain's first address: its origin and path.
        std::string origin, path;
        std::vector<Arrival> chain;
        std::vector<std::string> clickSends;  // the click's Sec-Fetch-Site on each request
    } rows[] = {
        {"same-origin",
         server.url(""),
         "/same-origin/page",
         {{server.url("/same-origin/target"), "/same-origin/target", at(server)}},
         {"same-origin"}},
        {"same-site",
         siteA,
         "/same-site/page",
         {{siteB + "/same-site/target", "/same-site/target", at(other)}},
         {"same-site"}},
        {"cross-site",
         server.url(""),
         "/cross-site/page",
         {{http("localhost", other) + "/cross-site/target", "/cross-site/target", at(other)}},
         {"cross-site"}},
        {"http to https",
         server.url(""),
         "/to-https/page",
         {{tls.url("/to-https/target"), "/to-https/target", [&tls] { return tls.heads(); }}},
         {"cross-site"}},
        // Once cross-site, the chain stays so.
        {"cross-site 302, then back",
         server.url(""),
         "/chain/page",
         {{http("localhost", other) + "/chain/hop", "/chain/hop", at(other)},
          {server.url("/chain/back"), "/chain/back", at(server)}},
         {"cross-site", "cross-site"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string title = std::string("Link of ") + row.name;
        server.addPage(row.path, "<!DOCTYPE html><title>" + title + "</title><a href=\"" +
                                     row.chain.front().address +
                                     "\" style=\"position: fixed; inset: 0\">go</a>");
        // A query the spoof's referrer is cut before.
        const std::string referrer = row.origin + row.path + "?from=quillo";
        const TopWindow page = openPage(referrer, title);
        ASSERT_NE(page.id, 0u);
        x_->click(page.x + page.width / 2, page.y + page.height / 2);
        ASSERT_TRUE(arrived(row.chain.back(), 1));

        spoof(row.chain.front().address, spoofReferrer(referrer));
        ASSERT_TRUE(arrived(row.chain.back(), 2));
        for (size_t i = 0; i < row.chain.size(); ++i) {
            const std::vector<std::string> heads =
                headsFor(row.chain[i].heads(), row.chain[i].path);
            ASSERT_EQ(heads.size(), 2u) << row.chain[i].path;
            const std::string& click = heads[0];
            const std::string& spoofed = heads[1];
            EXPECT_EQ(headerValues(click, "Sec-Fetch-Site"),
                      std::vector<std::string>{row.clickSends[i]})
                << click;
            EXPECT_EQ(linesBesidesReferer(spoofed), linesBesidesReferer(click)) << spoofed;
            EXPECT_EQ(headerValues(spoofed, "Referer"),
                      std::vector<std::string>{row.origin + row.path});
        }
    }
}

// A referrer that names no page: the spoof's request is a typed address's, its Referer aside.
TEST_F(ClickLikeSpoof, AReferrerThatNamesNoPageKeepsTheTypedAddresssRequest) {
    LoopbackHttpServer server;
    server.addPage("/blank", "<!DOCTYPE html><title>Blank</title>");
    for (const std::string referrer : {"", "just words"}) {
        SCOPED_TRACE("referrer '" + referrer + "'");
        const std::string path = "/typed-" + std::to_string(referrer.size());
        const TopWindow window = openPage(server.url("/blank"), "Blank");
        ASSERT_NE(window.id, 0u);
        x_->click(window.x + window.width / 2, window.y + window.height / 2);
        x_->pressKeys({"Control_L", "l"});
        x_->type(server.url(path));
        x_->pressKeys({"Return"});
        ASSERT_TRUE(
            waitUntil([&] { return headsFor(server.heads(), path).size() == 1; }, kHelperWait));

        spoof(server.url(path), spoofReferrer(referrer));
        ASSERT_TRUE(
            waitUntil([&] { return headsFor(server.heads(), path).size() == 2; }, kHelperWait));
        const std::vector<std::string> heads = headsFor(server.heads(), path);
        EXPECT_EQ(headerValues(heads[0], "Sec-Fetch-Site"), std::vector<std::string>{"none"});
        EXPECT_EQ(headerValues(heads[0], "Referer"), std::vector<std::string>{});
        EXPECT_EQ(linesBesidesReferer(heads[1]), linesBesidesReferer(heads[0])) << heads[1];
        EXPECT_EQ(headerValues(heads[1], "Referer"), std::vector<std::string>{referrer});
    }
}

}  // namespace
}  // namespace quillo::test

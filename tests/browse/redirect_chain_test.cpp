// The spoofed Referer through the target's redirects, as the loopback servers record it.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/helper_fixture.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/loopback_tls_server.h"
#include "tests/support/wait_until.h"

namespace quillo::test {
namespace {

const int kRedirectStatuses[] = {301, 302, 303, 307, 308};

// The Referer values of the requests for `target` (one per request).
std::vector<std::string> referersOf(const std::vector<std::string>& heads,
                                    const std::string& target) {
    std::vector<std::string> referers;
    for (const std::string& head : headsFor(heads, target)) {
        const std::vector<std::string> values = headerValues(head, "Referer");
        referers.push_back(values.size() == 1 ? values.front() : "<" + head + ">");
    }
    return referers;
}

using RedirectChain = HelperTest;

// Each redirect status, to the same origin, to another origin of the same site (another port)
// and to another site (the other port by the name localhost), with a referrer cut before its
// query; and the referrers WebKit could treat otherwise (an empty one, one that is no URL)
// through a redirect to another site and one to the same origin. All in spoofs taken by the same
// helper. (How a referrer is cut and encoded is proved where it is done: referer_value_test.cpp,
// spoof_target_test.cpp.)
TEST_F(RedirectChain, EveryRequestOfTheChainCarriesTheSpoofedReferer) {
    LoopbackHttpServer server, other;
    struct Hop {
        std::string start, landing;
        const LoopbackHttpServer* lands;
        std::string referrer, arrives;
    };
    const struct {
        const char* name;
        const LoopbackHttpServer* lands;
        std::string origin;
    } destinations[] = {
        {"same", &server, server.url("")},
        {"cross", &other, other.url("")},
        {"site", &other, "http://localhost:" + std::to_string(other.port())},
    };
    std::vector<Hop> hops;
    const auto addHop = [&](int status, const auto& destination, const std::string& referrer,
                            const std::string& arrives, const std::string& kind) {
        const std::string name = "/" + kind + "-" + std::to_string(status) + "-" + destination.name;
        hops.push_back(
            {name + "/start", name + "/landing?kept=1", destination.lands, referrer, arrives});
        server.addRedirect(name + "/start", status, destination.origin + hops.back().landing);
    };
    for (int status : kRedirectStatuses)
        for (const auto& destination : destinations)
            addHop(status, destination, "http://ref.example.org/from.html?id=7",
                   "http://ref.example.org/from.html", "cut");
    for (const auto& [kind, referrer] :
         {std::pair<std::string, std::string>{"empty", ""}, {"words", "just some words"}}) {
        addHop(302, destinations[2], referrer, referrer, kind);
        addHop(307, destinations[0], referrer, referrer, kind);
    }
    for (const Hop& hop : hops) spoof(server.url(hop.start), spoofReferrer(hop.referrer));

    for (const Hop& hop : hops) {
        SCOPED_TRACE(hop.start);
        ASSERT_TRUE(waitUntil([&] { return !headsFor(hop.lands->heads(), hop.landing).empty(); },
                              kHelperWait));
        const std::vector<std::string> one{hop.arrives};
        EXPECT_EQ(referersOf(server.heads(), hop.start), one);
        EXPECT_EQ(referersOf(hop.lands->heads(), hop.landing), one);
    }
}

}  // namespace
}  // namespace quillo::test

// The spoofed Referer through the target's redirects, as the loopback servers record it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/browse/helper_fixture.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/loopback_tls_server.h"
#include "tests/support/wait_until.h"

namespace quillo::test {
namespace {

struct ReferrerKind {
    const char* name;
    std::string referrer;
    std::string arrives;
};

const ReferrerKind kReferrerKinds[] = {
    {"CutUrl", "http://ref.example.org/from.html?id=7", "http://ref.example.org/from.html"},
    {"Empty", "", ""},
    {"NotAUrl", "just some words", "just some words"},
};

const int kRedirectStatuses[] = {301, 302, 303, 307, 308};

void PrintTo(const ReferrerKind& kind, std::ostream* out) { *out << kind.name; }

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

class RedirectChain : public HelperTest, public ::testing::WithParamInterface<ReferrerKind> {};

// Each redirect status, to the same origin, to another origin of the same site (another port)
// and to another site (the other port by the name localhost), in spoofs taken by the same
// helper.
TEST_P(RedirectChain, EveryRequestOfTheChainCarriesTheSpoofedReferer) {
    LoopbackHttpServer server, other;
    struct Hop {
        std::string start, landing;
        const LoopbackHttpServer* lands;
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
    for (int status : kRedirectStatuses) {
        for (const auto& destination : destinations) {
            const std::string name = "/" + std::to_string(status) + "-" + destination.name;
            hops.push_back({name + "/start", name + "/landing?kept=1", destination.lands});
            server.addRedirect(name + "/start", status, destination.origin + hops.back().landing);
        }
    }
    for (const Hop& hop : hops) spoof(server.url(hop.start), spoofReferrer(GetParam().referrer));

    const std::vector<std::string> one{GetParam().arrives};
    for (const Hop& hop : hops) {
        SCOPED_TRACE(hop.start);
        ASSERT_TRUE(waitUntil([&] { return !headsFor(hop.lands->heads(), hop.landing).empty(); },
                              kHelperWait));
        EXPECT_EQ(referersOf(server.heads(), hop.start), one);
        EXPECT_EQ(referersOf(hop.lands->heads(), hop.landing), one);
    }
}

INSTANTIATE_TEST_SUITE_P(Referrers, RedirectChain, ::testing::ValuesIn(kReferrerKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillo::test

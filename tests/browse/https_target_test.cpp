// Spoofs of https targets, served by a loopback TLS server whose certificate only the test's
// helper trusts (see HelperTest::trustLoopbackCertificate).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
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

class HttpsTarget : public HelperOnScreenTest {
protected:
    void SetUp() override {
        HelperOnScreenTest::SetUp();
        trustLoopbackCertificate(identity_);
    }

    LoopbackIdentity identity_ = makeLoopbackIdentity();
};

// An https target, and redirects from http to https and back, in spoofs taken by one helper.
TEST_F(HttpsTarget, TheRefererArrivesOverTlsAndAcrossSchemes) {
    LoopbackHttpServer plain;
    LoopbackTlsServer tls(identity_);
    tls.routes().addRedirect("/to-http", 302, plain.url("/from-https"));
    plain.addRedirect("/to-https", 301, tls.url("/from-http"));
    spoof(tls.url("/page?q=1"), spoofReferrer(kChosen));
    spoof(plain.url("/to-https"), spoofReferrer(kChosen));
    spoof(tls.url("/to-http"), spoofReferrer(kChosen));

    struct Arrival {
        std::string target;
        std::function<std::vector<std::string>()> heads;
    };
    const Arrival arrivals[] = {
        {"/page?q=1", [&] { return tls.heads(); }},
        {"/to-https", [&] { return plain.heads(); }},
        {"/from-http", [&] { return tls.heads(); }},
        {"/to-http", [&] { return tls.heads(); }},
        {"/from-https", [&] { return plain.heads(); }},
    };
    for (const Arrival& arrival : arrivals) {
        SCOPED_TRACE(arrival.target);
        ASSERT_TRUE(waitUntil([&] { return !headsFor(arrival.heads(), arrival.target).empty(); },
                              kHelperWait));
        const std::vector<std::string> heads = headsFor(arrival.heads(), arrival.target);
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(headerValues(heads.front(), "Referer"), std::vector<std::string>{kChosen})
            << heads.front();
    }
}

// The tests' helper reads its certificate once: a warm helper whose certificate file has gone
// (the test run that set it ended) still trusts it for every spoof, not only for the views it
// readied while the file was there.
TEST_F(HttpsTarget, AWarmHelperKeepsTheCertificateItReadAtItsStart) {
    LoopbackTlsServer tls(identity_);
    const pid_t helper = spoof(tls.url("/first"), spoofReferrer(kChosen));
    ASSERT_TRUE(waitUntil([&] { return !headsFor(tls.heads(), "/first").empty(); }, kHelperWait));
    ASSERT_EQ(std::remove(std::getenv("QUILLO_TEST_LOOPBACK_CERTIFICATE")), 0);
    // More spoofs than the helper keeps views ready: the last ones get views made after the
    // file went.
    std::vector<std::string> paths;
    for (size_t i = 0; i <= kSpareViews + 1; ++i) {
        paths.push_back("/later-" + std::to_string(i));
        EXPECT_EQ(spoof(tls.url(paths.back()), spoofReferrer(kChosen)), helper);
    }
    for (const std::string& path : paths)
        EXPECT_TRUE(waitUntil([&] { return !headsFor(tls.heads(), path).empty(); }, kHelperWait))
            << path << " did not arrive";
}

// The helper a user runs has no such setting: the same certificate is refused there, with its
// page, and nothing reaches the server.
TEST_F(HttpsTarget, TheInstalledHelperTrustsNoTestCertificate) {
    LoopbackTlsServer tls(identity_);
    const pid_t helper = spoofWith(kShippedBrowserPath, tls.url("/page"), spoofReferrer(kChosen));
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::vector<TopWindow> windows = x_->windowsOf(helper);
            return windows.size() == 1u &&
                   windows.front().title == "Certificate not trusted: 127.0.0.1";
        },
        kHelperWait));
    EXPECT_TRUE(headsFor(tls.heads(), "/page").empty());
}

}  // namespace
}  // namespace quillo::test

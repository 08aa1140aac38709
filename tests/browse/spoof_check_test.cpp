// CheckSpoof: a spoof loaded unseen, and its report held against what the loopback servers
// received.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusServer>
#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "browse/helper_spawn.h"
#include "tests/support/child_processes.h"
#include "tests/support/helper_fixture.h"
#include "tests/support/http_head.h"
#include "tests/support/http_routes.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/loopback_tls_server.h"
#include "tests/support/spoof_check_client.h"
#include "tests/support/wait_until.h"

namespace quillo::test {
namespace {

// The referrer every spoof here asks for. Its query is cut before sending, so kChosenCut is what
// each server and document.referrer should show.
const char kChosen[] = "http://chosen.example/from.html?id=7";
const char kChosenCut[] = "http://chosen.example/from.html";
// Only a bound: each check here ends long before it, but the one that waits for a server that
// never answers.
constexpr unsigned kCheckTimeoutMs = 60000;
// The bound for the one check meant to run out, kept short so the test does not wait the full
// minute.
constexpr unsigned kShortTimeoutMs = 2000;

// Where a request of a chain should arrive, what that server received there, and what it
// answered.
struct Arrival {
    std::string address;
    std::string target;  // path and query, as the server records it
    // Called only when the hop is checked, so it reads the server's record after the requests were
    // made.
    std::function<std::vector<std::string>()> heads;
    unsigned status;
    std::optional<std::string> policy;  // its Referrer-Policy
};

// The snapshot must decode as a PNG of 1024 by 768; the byte count is printed when it does not
// decode.
void expectSnapshotOfTheView(const QByteArray& png) {
    const QImage image = QImage::fromData(png, "PNG");
    EXPECT_FALSE(image.isNull()) << png.size() << " bytes";
    EXPECT_EQ(image.width(), 1024);
    EXPECT_EQ(image.height(), 768);
}

class SpoofCheck : public HelperTest {
protected:
    void SetUp() override {
        HelperTest::SetUp();
        // The TLS servers present identity_, so its certificate is trusted before any check runs.
        // The member is made when the fixture is constructed, before SetUp.
        trustLoopbackCertificate(identity_);
    }

    // Every check through the fixture goes over the session bus to the fixture's helper name, with
    // the long bound.
    CheckReport check(const std::string& target, const std::string& headers) {
        return callCheckSpoof(QDBusConnection::sessionBus(), QString::fromStdString(helperName()),
                              target, headers, kCheckTimeoutMs);
    }

    LoopbackIdentity identity_ = makeLoopbackIdentity();
};

TEST_F(SpoofCheck, EachHopIsTheRequestTheServerReceived) {
    LoopbackHttpServer server, other;
    LoopbackTlsServer tls(identity_);
    // The first hop answers with Referrer-Policy: no-referrer, yet every later hop in the chain
    // must still carry the chosen referrer.
    server.addRedirect("/start", 302, other.url("/middle"), "Referrer-Policy: no-referrer\r\n");
    other.addRedirect("/middle", 307, server.url("/landing?x=1"));
    server.addPage("/landing", "<!DOCTYPE html><title>Landed</title>");
    server.addRedirect("/to-https", 301, tls.url("/secure"));
    tls.routes().addPage("/secure", "<!DOCTYPE html><title>Secure</title>");
    server.addPage("/guarded", "<!DOCTYPE html><title>Guarded</title>", "200 OK",
                   "Referrer-Policy: no-referrer\r\n");
    // A page that tells its own scripts another referrer, and asks for none on its requests.
    server.addPage("/disguised",
                   "<!DOCTYPE html><meta name=\"referrer\" content=\"no-referrer\">"
                   "<title>Disguised</title><script>Object.defineProperty(document, 'referrer',"
                   " {get: () => 'http://other.example/'});</script>");
    // Each lambda reads its server's record at check time, because the record grows as the cases
    // run.
    const auto plain = [&] { return server.heads(); };
    const auto otherHeads = [&] { return other.heads(); };
    const auto secure = [&] { return tls.heads(); };

    struct Case {
        const char* name;
        std::vector<Arrival> chain;
        std::string title;
    };
    // Each chain lists its hops in request order, with the status and Referrer-Policy each server
    // sent. Every chain ends in a 200 page whose title the report must carry.
    const Case cases[] = {
        {"302 (asking for no referrer) then 307 across origins",
         {{server.url("/start"), "/start", plain, 302, "no-referrer"},
          {other.url("/middle"), "/middle", otherHeads, 307, std::nullopt},
          {server.url("/landing?x=1"), "/landing?x=1", plain, 200, std::nullopt}},
         "Landed"},
        {"301 from http to https",
         {{server.url("/to-https"), "/to-https", plain, 301, std::nullopt},
          {tls.url("/secure"), "/secure", secure, 200, std::nullopt}},
         "Secure"},
        {"a page that asks for no referrer",
         {{server.url("/guarded"), "/guarded", plain, 200, "no-referrer"}},
         "Guarded"},
        {"a page whose script redefines document.referrer",
         {{server.url("/disguised"), "/disguised", plain, 200, std::nullopt}},
         "Disguised"},
    };
    // One helper is started before the loop, so all cases run in the same helper; prestart must
    // give a positive pid.
    ASSERT_GT(prestart(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckReport report = check(c.chain.front().address, spoofReferrer(kChosen));
        ASSERT_EQ(report.callError, "");
        ASSERT_EQ(report.hops.size(), c.chain.size());
        for (size_t i = 0; i < c.chain.size(); ++i) {
            const SpoofHop& hop = report.hops[i];
            // The servers are shared across cases but each path is requested in one case only.
            // Exactly one recorded request must match, so a hop requested twice fails here.
            const std::vector<std::string> heads = headsFor(c.chain[i].heads(), c.chain[i].target);
            ASSERT_EQ(heads.size(), 1u) << c.chain[i].target;
            EXPECT_EQ(hop.method, "GET");
            EXPECT_EQ(hop.address, c.chain[i].address);
            // The reported referer is held both against what the server received and against the
            // cut referrer, so the report and the wire must agree and both must be the chosen
            // value.
            const std::vector<std::string> received = headerValues(heads.front(), "Referer");
            ASSERT_EQ(received.size(), 1u) << heads.front();
            EXPECT_EQ(hop.referer, received.front());
            EXPECT_EQ(hop.referer, kChosenCut);
            // The record tells the Sec-Fetch-Site that went, a click's from another site.
            const std::vector<std::string> site = headerValues(heads.front(), "Sec-Fetch-Site");
            EXPECT_EQ(site, std::vector<std::string>{"cross-site"}) << heads.front();
            // A missing header maps to nullopt, so the comparison still holds when the server got
            // none.
            EXPECT_EQ(hop.fetchSite, site.empty() ? std::nullopt : std::optional(site.front()));
            EXPECT_EQ(hop.status, c.chain[i].status);
            EXPECT_EQ(hop.referrerPolicy, c.chain[i].policy);
        }
        // The final address is the last hop's, query included, as in "/landing?x=1".
        EXPECT_EQ(report.finalAddress, c.chain.back().address);
        EXPECT_EQ(report.status, 200u);
        EXPECT_EQ(report.documentReferrer, kChosenCut);
        EXPECT_EQ(report.title, c.title);
        EXPECT_EQ(report.error, std::nullopt);
        EXPECT_FALSE(report.timedOut);
        expectSnapshotOfTheView(report.png);
    }
}

TEST_F(SpoofCheck, FailuresAreReportedAndTheHelperServesOn) {
    LoopbackHttpServer server;
    server.addPage("/missing", "<!DOCTYPE html><title>Not here</title>", "404 Not Found");
    uint16_t closedPort = 0;
    ::close(listenOnLoopback(closedPort));  // nothing listens there now
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort) + "/page";
    // The pid is kept so that, at the end, the same helper can be shown to still own its bus name.
    const pid_t helper = prestart();
    ASSERT_GT(helper, 0);

    const CheckReport notThere = check(refused, spoofReferrer(kChosen));
    ASSERT_EQ(notThere.callError, "");
    ASSERT_EQ(notThere.hops.size(), 1u);
    EXPECT_EQ(notThere.hops.front().address, refused);
    EXPECT_EQ(notThere.hops.front().status, std::nullopt);
    EXPECT_EQ(notThere.status, std::nullopt);
    EXPECT_EQ(notThere.finalAddress, std::nullopt);
    ASSERT_TRUE(notThere.error.has_value());
    // The error text is searched for the phrase, not matched whole.
    EXPECT_NE(notThere.error->find("Connection refused"), std::string::npos) << *notThere.error;
    expectSnapshotOfTheView(notThere.png);  // of the page that says so

    const CheckReport missing = check(server.url("/missing"), spoofReferrer(kChosen));
    ASSERT_EQ(missing.callError, "");
    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(missing.title, "Not here");
    EXPECT_EQ(missing.error, std::nullopt);
    // A 404 page still received the cut referrer, exactly once.
    EXPECT_EQ(headerValues(onlyHeadFor(server, "/missing"), "Referer"),
              std::vector<std::string>{kChosenCut});

    // A server that takes the connection and never answers: the check's own bound ends it.
    uint16_t silentPort = 0;
    // The socket stays open until after the check, so the request has somewhere to go but gets no
    // answer.
    const int silent = listenOnLoopback(silentPort);
    const std::string waiting = "http://127.0.0.1:" + std::to_string(silentPort) + "/slow";
    // Called directly rather than through check so that it can use the short bound; the wait for
    // the answer is then 2 * 2000 + 60000 ms.
    const CheckReport late =
        callCheckSpoof(QDBusConnection::sessionBus(), QString::fromStdString(helperName()), waiting,
                       spoofReferrer(kChosen), kShortTimeoutMs);
    ::close(silent);
    ASSERT_EQ(late.callError, "");
    EXPECT_TRUE(late.timedOut);
    ASSERT_EQ(late.hops.size(), 1u);
    EXPECT_EQ(late.hops.front().address, waiting);
    EXPECT_EQ(late.hops.front().referer, kChosenCut);
    EXPECT_EQ(late.status, std::nullopt);
    EXPECT_EQ(late.error, std::nullopt);
    expectSnapshotOfTheView(late.png);  // of what the view shows by then

    // A header block with a line break is refused as a D-Bus error before any request goes out.
    // The server therefore records nothing for /broken.
    const CheckReport broken = check(server.url("/broken"), "a\r\nX-Other: b");
    EXPECT_EQ(broken.callError, "The request is not valid");
    EXPECT_TRUE(headsFor(server.heads(), "/broken").empty());
    // The same pid still owns the name, so none of the failures ended or replaced the helper.
    EXPECT_EQ(nameOwner(), helper);
}

// A helper started to check spoofs over a private connection, as `quillo check` starts it: it
// takes several checks at once and ends once the connection closes.
TEST_F(SpoofCheck, APrivateHelperServesChecksUntilItsConnectionCloses) {
    LoopbackHttpServer server;
    // The private bus listens in the test's runtime folder, and the helper reaches it through
    // --peer.
    QDBusServer bus("unix:dir=" + QString::fromStdString(runtime_));
    ASSERT_TRUE(bus.isConnected());
    std::optional<QDBusConnection> connection;
    // Stores the connection the helper makes, so the test can call over it.
    QObject::connect(&bus, &QDBusServer::newConnection,
                     [&](const QDBusConnection& made) { connection = made; });
    const pid_t helper = startHelper(kBrowserPath, {"--peer=" + bus.address().toStdString()});
    helpers_.push_back(helper);
    // runQtEvents lets QDBusServer deliver newConnection while the test waits.
    ASSERT_TRUE(waitUntil([&] { return connection.has_value(); }, kHelperWait, runQtEvents));

    const std::vector<std::string> paths = {"/one", "/two", "/three"};
    std::vector<CheckCall> calls;
    // All three calls start before any answer is read, so the helper must hold several checks at
    // once. The service is empty because a private connection has no bus names.
    for (const std::string& path : paths)
        calls.push_back(startCheckSpoof(*connection, {}, server.url(path), spoofReferrer(kChosen),
                                        kCheckTimeoutMs));
    for (size_t i = 0; i < paths.size(); ++i) {
        const CheckReport report = checkReportOf(calls[i]);
        EXPECT_EQ(report.callError, "") << paths[i];
        EXPECT_EQ(report.finalAddress, server.url(paths[i]));
        EXPECT_EQ(report.documentReferrer, kChosenCut);
    }
    EXPECT_TRUE(isRunning(helper));

    // The connection closes once nothing of this side holds it.
    const QString name = connection->name();
    // The pending calls and the stored connection each hold the connection, so both are dropped
    // before disconnectFromPeer. The name is taken first because reset discards the object.
    calls.clear();
    connection.reset();
    QDBusConnection::disconnectFromPeer(name);
    // The helper must end on its own within kHelperWait once its connection is gone, with
    // waitForExit giving 0.
    EXPECT_EQ(waitForExit(helper, kHelperWait), 0);
}

}  // namespace
}  // namespace quillo::test

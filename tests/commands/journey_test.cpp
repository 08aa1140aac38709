// `quillo check` follows each journey on from the spoof's page, against loopback servers: a meta
// refresh, a script's hop, a delayed refresh, a page that keeps moving on, and --settle 0, which
// takes the page the spoof lands on.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/helper_fixture.h"
#include "tests/support/http_head.h"
#include "tests/support/http_routes.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/quillo_run.h"

namespace quillo::test {
namespace {

// Given as the referrer of every spoof line. The first page's document_referrer must equal it
// exactly, while later hops carry the Referer their own server received.
constexpr char kReferrer[] = "https://ref.example/from";
// The page a journey settles on is green all over, so that its picture tells it.
constexpr char kGreen[] = "<body style=\"background: #00ff00\">";

// One request of a journey as the report should give it: its path on its server, how it was
// reached, and the server whose heads tell the Referer it received.
struct Hop {
    // Holds the query as well. It is given both to server->url, to build the expected address, and
    // to headsFor, to find the request head, so a hop with a query must be listed with it.
    std::string path;
    // Compared verbatim with the report's reached_by: "target" for the spoof's own address, then
    // "redirect", "meta refresh" or "script".
    const char* reachedBy;
    // Not owned. The server must outlive expectHops, which reads its url and the heads it
    // received.
    const LoopbackHttpServer* server;
};

class Journey : public CheckFolderTest {
protected:
    // Writes the spoof lines, runs the check with its report in "report" and any extra arguments
    // after those, and returns the report's entries keyed by each line's description.
    std::map<std::string, QJsonObject> check(const std::string& spoofs,
                                             const QStringList& more = {}) {
        writeSpoofFile(spoofs);
        const QuilloRun run =
            runQuillo(QStringList{"check", "--report", "report"} + more, folder_.path());
        // Only -1 is refused here, because several entries in these tests fail on purpose and exit
        // status 1 is then expected. Each test judges its entries from the report instead.
        EXPECT_NE(run.exitStatus, -1) << run.err;
        return reportEntries(folder_.filePath("report"));
    }

    // The entry's hops are `hops`, in order, each with the Referer its server received.
    void expectHops(const QJsonObject& entry, const std::vector<Hop>& hops) {
        const QJsonArray got = entry["hops"].toArray();
        // Asserting the count first keeps the loop from indexing past the array. A mismatch prints
        // the whole array as JSON.
        ASSERT_EQ(static_cast<size_t>(got.size()), hops.size())
            << QJsonDocument(got).toJson().toStdString();
        for (size_t i = 0; i < hops.size(); ++i) {
            SCOPED_TRACE("hop " + std::to_string(i + 1) + " " + hops[i].path);
            const QJsonObject hop = got[static_cast<int>(i)].toObject();
            EXPECT_EQ(hop["address"].toString().toStdString(), hops[i].server->url(hops[i].path));
            EXPECT_EQ(hop["reached_by"].toString().toStdString(), hops[i].reachedBy);
            // Exactly one head for the path means the hop was requested once, so the Referer
            // compared below comes from that single request.
            const std::vector<std::string> heads = headsFor(hops[i].server->heads(), hops[i].path);
            ASSERT_EQ(heads.size(), 1u);
            const std::vector<std::string> received = headerValues(heads.front(), "Referer");
            // A hop whose request carried no Referer must report an empty string. Otherwise the
            // report must give the first value received.
            EXPECT_EQ(hop["referer"].toString().toStdString(),
                      received.empty() ? "" : received.front());
            // Only the type is checked, since timings vary from run to run.
            EXPECT_TRUE(hop["time_ms"].isDouble());
        }
    }

    // Samples the centre pixel of the entry's screenshot. A missing file or an empty name gives a
    // null image and so false. A pure green pixel matches kGreen, so true means the settled page
    // was drawn rather than a page passed through on the way.
    bool pictureIsGreen(const QJsonObject& entry) {
        const QImage picture(folder_.filePath("report/" + entry["screenshot"].toString()));
        return !picture.isNull() &&
               picture.pixelColor(picture.width() / 2, picture.height() / 2) == QColor(0, 255, 0);
    }
};

TEST_F(Journey, IsFollowedToWhereItSettles) {
    // Two servers, so that the chain crosses from one origin to the other and back.
    LoopbackHttpServer site, shortener;
    // An affiliate chain: a 302, a meta refresh to another site, a script hop 300 ms after that
    // page's load.
    site.addRedirect("/go", 302, site.url("/moving"));
    site.addPage("/moving",
                 "<!DOCTYPE html><title>moving</title><meta http-equiv=\"refresh\" "
                 "content=\"0;url=" +
                     shortener.url("/j2") + "\"><p>please wait");
    shortener.addPage("/j2",
                      "<!DOCTYPE html><title>hop</title><script>onload = () => "
                      "setTimeout(() => location.replace('" +
                          site.url("/final?utm_source=x&gclid=y") + "'), 300)</script>");
    site.addPage("/final", std::string("<!DOCTYPE html><title>Final</title>") + kGreen);
    // A link shortener's interstitial: a 200 that moves on by script as it is parsed.
    shortener.addPage("/s", "<!DOCTYPE html><title>Shortener</title><script>location.replace('" +
                                site.url("/behind") + "')</script>");
    site.addPage("/behind", std::string("<!DOCTYPE html><title>Behind</title>") + kGreen);
    // "Redirecting you...": a meta refresh that waits two seconds.
    site.addPage("/wait",
                 "<!DOCTYPE html><title>Redirecting you</title><meta "
                 "http-equiv=\"refresh\" content=\"2; url=/after\">");
    site.addPage("/after", std::string("<!DOCTYPE html><title>After</title>") + kGreen);
    // A page that never stays.
    site.addHandler("/again", [&site](const std::string& head) {
        // Takes n from the text after the first '=' of the request target. "/again?n=0" gives 0,
        // and the answer moves on to n=1, so every answer moves on and the journey never settles.
        const std::string target = requestTarget(head);
        const int n = std::stoi(target.substr(target.find('=') + 1));
        return httpAnswer("200 OK", "<!DOCTYPE html><script>location.replace('" +
                                        site.url("/again?n=" + std::to_string(n + 1)) +
                                        "')</script>");
    });
    // Ends each spoof line with the referrer field and CRLF, giving description;address;referrer.
    const std::string ref = std::string(";") + kReferrer + "\r\n";
    std::map<std::string, QJsonObject> entries = check(
        "chain;" + site.url("/go") + ref + "interstitial;" + shortener.url("/s") + ref +
        "slow refresh;" + site.url("/wait") + ref + "restless;" + site.url("/again?n=0") + ref);
    ASSERT_EQ(entries.size(), 4u);

    const QJsonObject chain = entries["chain"];
    // The 302 leads to /moving, its meta refresh leads to /j2 on the other server, and /j2's
    // script leads back. The last hop's address is compared with its full query.
    expectHops(chain, {{"/go", "target", &site},
                       {"/moving", "redirect", &site},
                       {"/j2", "meta refresh", &shortener},
                       {"/final?utm_source=x&gclid=y", "script", &site}});
    EXPECT_EQ(chain["final_address"].toString().toStdString(),
              site.url("/final?utm_source=x&gclid=y"));
    EXPECT_EQ(chain["title"].toString(), "Final");
    EXPECT_EQ(chain["document_referrer"].toString(), kReferrer);  // the spoof's page's
    // The expected value is the shortener's root address, not /j2's full address.
    EXPECT_EQ(chain["landing_document_referrer"].toString().toStdString(),
              shortener.url("/"));  // the settled page's own, as WebKit gave it
    EXPECT_TRUE(chain["passed"].toBool()) << chain["failure"].toString().toStdString();
    // Green means the screenshot was taken after the script hop that fires 300 ms after /j2's
    // load, not of /j2 itself.
    EXPECT_TRUE(pictureIsGreen(chain));

    const QJsonObject interstitial = entries["interstitial"];
    // Two hops only, although the script moves on while the page is still being parsed.
    expectHops(interstitial, {{"/s", "target", &shortener}, {"/behind", "script", &site}});
    EXPECT_EQ(interstitial["title"].toString(), "Behind");
    EXPECT_EQ(interstitial["document_referrer"].toString(), kReferrer);
    EXPECT_TRUE(interstitial["passed"].toBool())
        << interstitial["failure"].toString().toStdString();
    EXPECT_TRUE(pictureIsGreen(interstitial));

    const QJsonObject slow = entries["slow refresh"];
    expectHops(slow, {{"/wait", "target", &site}, {"/after", "meta refresh", &site}});
    // 2000 follows from content="2; url=/after".
    EXPECT_EQ(slow["hops"].toArray()[1].toObject()["delay_ms"].toInt(), 2000);
    EXPECT_EQ(slow["title"].toString(), "After");
    EXPECT_TRUE(pictureIsGreen(slow));

    const QJsonObject restless = entries["restless"];
    EXPECT_FALSE(restless["passed"].toBool());
    EXPECT_NE(restless["error"].toString().indexOf("did not settle"), -1)
        << restless["error"].toString().toStdString();
    // Twenty hops: the target n=0, then script hops up to n=19, after which the check gives up.
    EXPECT_EQ(restless["hops"].toArray().size(), 20);
}

TEST_F(Journey, SettleZeroTakesThePageTheSpoofLandsOn) {
    LoopbackHttpServer site;
    site.addRedirect("/go", 302, site.url("/moving"));
    site.addPage("/moving",
                 "<!DOCTYPE html><title>moving</title><meta http-equiv=\"refresh\" "
                 "content=\"0;url=/final\"><p>please wait");
    site.addPage("/final", "<!DOCTYPE html><title>Final</title>");
    std::map<std::string, QJsonObject> entries =
        check("chain;" + site.url("/go") + ";" + kReferrer + "\r\n", {"--settle", "0"});
    const QJsonObject chain = entries["chain"];
    const QJsonArray hops = chain["hops"].toArray();
    // With --settle 0, the 302 is still followed as a redirect, but the meta refresh on /moving is
    // not. The entry therefore ends on /moving, with its title.
    ASSERT_EQ(hops.size(), 2);
    EXPECT_EQ(hops[1].toObject()["reached_by"].toString(), "redirect");
    EXPECT_EQ(chain["final_address"].toString().toStdString(), site.url("/moving"));
    EXPECT_EQ(chain["title"].toString(), "moving");
    EXPECT_TRUE(chain["passed"].toBool());
}

// What of the target's query reaches the settled page, and --expect-params-kept.
TEST_F(Journey, SaysWhichParametersReachedTheLandingAndCanRequireThemAll) {
    LoopbackHttpServer site;
    site.addRedirect("/drops", 301, site.url("/landing?utm_source=x"));
    site.addRedirect("/changes", 302, site.url("/landing?utm_source=x&gclid=other&ref=q"));
    site.addRedirect("/keeps", 302, site.url("/landing?utm_source=x&gclid=y&utm_campaign=z"));
    site.addPage("/landing", "<!DOCTYPE html><title>Landing</title>");
    // Appended to each target's address, so /drops is requested with utm_source, gclid and
    // utm_campaign. The trailing ';' opens the referrer field.
    const std::string query = "?utm_source=x&gclid=y&utm_campaign=z;";
    const std::string ref = std::string(kReferrer) + "\r\n";
    // The file is written and the command run here rather than through check(), because this test
    // asserts the exit status, which check() does not hand back.
    std::ofstream(folder_.filePath("spoofs.txt").toStdString(), std::ios::binary)
        << "drops;" + site.url("/drops") + query + ref + "changes;" + site.url("/changes") + query +
               ref + "keeps;" + site.url("/keeps") + query + ref;
    const QuilloRun run =
        runQuillo({"check", "--report", "report", "--expect-params-kept"}, folder_.path());
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    std::map<std::string, QJsonObject> entries = reportEntries(folder_.filePath("report"));
    ASSERT_EQ(entries.size(), 3u);
    // Collects the names in one set of the entry's parameters ("kept", "lost", "changed" or
    // "added"), in the report's order.
    const auto names = [](const QJsonObject& entry, const char* set) {
        std::vector<std::string> found;
        for (const QJsonValue& each : entry["parameters"].toObject()[set].toArray())
            found.push_back(each.toObject()["name"].toString().toStdString());
        return found;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(entries["drops"], "kept"), Names{"utm_source"});
    EXPECT_EQ(names(entries["drops"], "lost"), (Names{"gclid", "utm_campaign"}));
    // Request 2 is the redirect's target /landing, the first request where gclid is missing.
    EXPECT_EQ(entries["drops"]["parameters"]
                  .toObject()["lost"]
                  .toArray()[0]
                  .toObject()["request"]
                  .toInt(),
              2);
    // The losses are joined with "; ", in the order of the target's query.
    EXPECT_EQ(entries["drops"]["failure"].toString(),
              "the journey lost gclid (at request 2); lost utm_campaign (at request 2)");
    // gclid goes from y to other, so it is reported as changed rather than lost. utm_campaign is
    // lost and ref is added.
    const QJsonObject changed =
        entries["changes"]["parameters"].toObject()["changed"].toArray()[0].toObject();
    EXPECT_EQ(changed["name"].toString(), "gclid");
    EXPECT_EQ(changed["from"].toString(), "y");
    EXPECT_EQ(changed["to"].toString(), "other");
    EXPECT_EQ(names(entries["changes"], "lost"), Names{"utm_campaign"});
    EXPECT_EQ(names(entries["changes"], "added"), Names{"ref"});
    EXPECT_FALSE(entries["changes"]["passed"].toBool());
    // The kept names follow the order of the target's query, not alphabetical order.
    EXPECT_EQ(names(entries["keeps"], "kept"), (Names{"utm_source", "gclid", "utm_campaign"}));
    EXPECT_TRUE(entries["keeps"]["passed"].toBool())
        << entries["keeps"]["failure"].toString().toStdString();
}

// --expect-status replaces "below 400": a refusal expected passes, a page served fails.
TEST_F(Journey, ExpectStatusNamesTheStatusesThatPass) {
    LoopbackHttpServer site;
    site.addPage("/refused", "<!DOCTYPE html><title>Forbidden</title>", "403 Forbidden");
    site.addPage("/served", "<!DOCTYPE html><title>Served</title>");
    std::map<std::string, QJsonObject> entries =
        check("refused;" + site.url("/refused") + ";" + kReferrer + "\r\nserved;" +
                  site.url("/served") + ";" + kReferrer + "\r\n",
              {"--expect-status", "403"});
    // Under --expect-status 403, the 403 page passes and the 200 page fails.
    EXPECT_TRUE(entries["refused"]["passed"].toBool())
        << entries["refused"]["failure"].toString().toStdString();
    EXPECT_EQ(entries["served"]["failure"].toString(), "status 200, expected 403");
}

// --har: the journey's requests first, in order, each with the Referer its server received, then
// the page's own, its image among them.
TEST_F(Journey, TheArchiveHoldsTheJourneyThenThePagesRequests) {
    LoopbackHttpServer site, other;
    site.addRedirect("/go", 302, site.url("/moving"));
    site.addPage("/moving",
                 "<!DOCTYPE html><title>moving</title><meta http-equiv=\"refresh\" "
                 "content=\"0;url=" +
                     other.url("/final") + "\">");
    other.addPage("/final", "<!DOCTYPE html><title>Final</title><img src=\"/pixel.png\">");
    const std::map<std::string, QJsonObject> entries =
        check("chain;" + site.url("/go") + ";" + kReferrer + "\r\n", {"--har"});
    const QJsonObject chain = entries.at("chain");
    // The first entry's archive is named with a three-digit number.
    ASSERT_EQ(chain["har"].toString(), "entry-001.har");
    QFile file(folder_.filePath("report/entry-001.har"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error{};
    const QJsonDocument har = QJsonDocument::fromJson(file.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject log = har["log"].toObject();
    EXPECT_EQ(log["version"].toString(), "1.2");
    const QJsonArray archived = log["entries"].toArray();
    const std::vector<Hop> journey = {{"/go", "target", &site},
                                      {"/moving", "redirect", &site},
                                      {"/final", "meta refresh", &other}};
    // There must be more requests than the journey's three; the page's own requests, such as the
    // image, come after them.
    ASSERT_GT(static_cast<size_t>(archived.size()), journey.size());
    // Header names are matched without regard to case. A missing header gives "(none)", so the
    // comparison below needs each journey request to have sent exactly one Referer, equal to the
    // archived one.
    const auto header = [](const QJsonObject& entry, const char* name) {
        for (const QJsonValue& each : entry["request"].toObject()["headers"].toArray())
            if (each["name"].toString().compare(name, Qt::CaseInsensitive) == 0)
                return each["value"].toString().toStdString();
        return std::string("(none)");
    };
    for (size_t i = 0; i < journey.size(); ++i) {
        const QJsonObject entry = archived[static_cast<int>(i)].toObject();
        EXPECT_EQ(entry["request"].toObject()["url"].toString().toStdString(),
                  journey[i].server->url(journey[i].path));
        const std::vector<std::string> heads =
            headsFor(journey[i].server->heads(), journey[i].path);
        ASSERT_EQ(heads.size(), 1u) << journey[i].path;
        EXPECT_EQ(std::vector<std::string>{header(entry, "Referer")},
                  headerValues(heads.front(), "Referer"))
            << journey[i].path;
    }
    // Index 1 is /moving, answered 200, whereas index 0 is the 302 of /go.
    EXPECT_EQ(archived[1].toObject()["response"].toObject()["status"].toInt(), 200);
    bool image = false;
    // The whole archive is searched, since the order of the page's own requests is not fixed.
    for (const QJsonValue& entry : archived)
        image =
            image || entry["request"]["url"].toString().toStdString() == other.url("/pixel.png");
    EXPECT_TRUE(image);
}

}  // namespace
}  // namespace quillo::test

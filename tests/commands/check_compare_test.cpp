// `quillo check --compare`, `--expect-difference`/`--expect-same`, `--retries` and `--junit`,
// against loopback pages that answer the referrer (or do not), as a tester's CI job runs them.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <atomic>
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

// The referrer given to every entry of the spoof lists below; `fromSearch` recognises it by its
// origin, not by the whole address.
constexpr char kSearch[] = "https://search.example/results";

// True only when the request carries exactly one Referer header and it begins with the search
// origin. A control load sends none and so gets the other answer, and a doubled header counts as
// not from search.
bool fromSearch(const std::string& head) {
    const std::vector<std::string> referer = headerValues(head, "Referer");
    return referer.size() == 1 && referer.front().rfind("https://search.example/", 0) == 0;
}

// A 200 answer whose title is always "News", so that pages differ only in their body or in the
// extra header lines; `headers`, when given, must already end each line with CR LF.
std::string page(const std::string& body, const std::string& headers = {}) {
    return httpAnswer("200 OK", "<!DOCTYPE html><title>News</title><body>" + body + "</body>",
                      headers);
}

class CheckCompare : public CheckFolderTest {
protected:
    // Every run here is a `quillo check` in the fixture's folder, with the given options after
    // "check".
    QuilloRun check(const QStringList& arguments) {
        return runQuillo(QStringList{"check"} + arguments, folder_.path());
    }
    std::map<std::string, QJsonObject> report(const char* folder) const {
        return reportEntries(folder_.filePath(folder));
    }
};

// Five routes, each with one kind of difference between the spoofed load and the control load. A
// body that changes, a redirect, and a cookie must each count as answering the referrer; an
// identical page and one that changes on every request must not.
TEST_F(CheckCompare, TellsWhichPagesAnswerTheReferrer) {
    LoopbackHttpServer site;
    site.addHandler("/article", [](const std::string& head) {
        return fromSearch(head) ? page("<h1>Full article</h1><p>All of the story.</p>")
                                : page(
                                      "<h1>Full article</h1><div style=\"background: red; "
                                      "height: 400px\">Subscribe to read on</div>");
    });
    // `site` is taken by reference because the redirect's address is built from it when the
    // request arrives; the handler must not outlive the server.
    site.addHandler("/landing", [&site](const std::string& head) {
        return fromSearch(head)
                   ? httpAnswer("302 Found", "", "Location: " + site.url("/for-searchers") + "\r\n")
                   : page("<p>Welcome</p>");
    });
    site.addPage("/for-searchers", "<!DOCTYPE html><title>News</title><p>Welcome</p>");
    // The body is the same for both loads, so only the cookie comparison can tell them apart.
    site.addHandler("/cookie", [](const std::string& head) {
        return page("<p>Hello</p>",
                    fromSearch(head) ? "Set-Cookie: source=search; Path=/\r\n" : "");
    });
    site.addPage("/same", "<!DOCTYPE html><title>Same</title><p>One page for everyone</p>");
    // A clock that moves with every request, and nothing else that differs.
    auto ticks = std::make_shared<std::atomic<int>>(0);
    // The count lives in a shared atomic, so all copies of the handler share one count and
    // increments from different calls are well defined. Tick 1 gives "It is 12:01:17, visitor
    // 101", and tick 2 gives "12:02:24, visitor 102": text that always differs, which the
    // comparison must not count as an answer.
    site.addHandler("/clock", [ticks](const std::string&) {
        const int tick = ++*ticks;
        return page("<p>It is 12:0" + std::to_string(tick % 10) + ":" +
                    std::to_string(10 + tick * 7 % 50) + ", visitor " + std::to_string(100 + tick) +
                    "</p>");
    });
    std::string file;
    // Each line is description;target;referrer, ended with CR LF, and every entry is spoofed from
    // the same search address.
    for (const char* name : {"article", "landing", "cookie", "same", "clock"})
        file +=
            std::string(name) + ";" + site.url(std::string("/") + name) + ";" + kSearch + "\r\n";
    writeSpoofFile(file);

    const struct {
        const char* name;
        bool answers;
        // A null `differs` means that the entry's list of differences must be empty.
        const char* differs;  // the start of one of the differences listed
    } expected[] = {
        {"article", true, "visible text"},   {"landing", true, "final address"},
        {"cookie", true, "cookies: source"}, {"same", false, nullptr},
        {"clock", false, nullptr},
    };
    // A plain --compare only reports whether each page answers the referrer; it does not fail an
    // entry for it, so the exit status is 0 while three entries answer.
    const QuilloRun run = check({"--compare", "--report", "all"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out,
              "5 of 5 entries passed, 0 failed, 3 answer the referrer; report: "
              "all/index.html\n");
    std::map<std::string, QJsonObject> entries = report("all");
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const QJsonObject comparison = entries[e.name]["comparison"].toObject();
        EXPECT_EQ(comparison["answers_referrer"].toBool(), e.answers);
        const QJsonArray differences = comparison["differences"].toArray();
        if (e.differs) {
            bool listed = false;
            // The entry passes this check if any listed difference begins with the expected text.
            // The exact wording after that start is not pinned.
            for (const QJsonValue& line : differences)
                listed = listed || line.toString().startsWith(e.differs);
            EXPECT_TRUE(listed) << QJsonDocument(differences).toJson().toStdString();
        } else {
            EXPECT_TRUE(differences.isEmpty()) << QJsonDocument(differences).toJson().toStdString();
        }
        // The control is recorded as the spoof is: its request carried no Referer.
        const QJsonObject control = entries[e.name]["control"].toObject();
        // The assertion keeps the next line from indexing into an empty array of hops.
        ASSERT_FALSE(control["hops"].toArray().isEmpty());
        EXPECT_TRUE(control["hops"].toArray()[0].toObject()["referer"].isNull());
        // The name of the diff picture is relative to the report folder, like the other
        // screenshots.
        const QImage diff(folder_.filePath("all/" + comparison["diff_screenshot"].toString()));
        EXPECT_EQ(diff.size(), QSize(1024, 768));
    }
    // The red block of 400 pixels that only the control load sees must change more than 1% of the
    // picture's pixels.
    EXPECT_GT(entries["article"]["comparison"].toObject()["pixel_share"].toDouble(), 0.01);

    // A CI job's guard: the pages that must answer, and those that must not.
    const QuilloRun difference = check({"--compare", "--expect-difference", "--report", "d"});
    EXPECT_EQ(difference.exitStatus, 1);
    entries = report("d");
    EXPECT_EQ(entries["same"]["failure"].toString(), "the page does not answer the referrer");
    EXPECT_EQ(entries["clock"]["failure"].toString(), "the page does not answer the referrer");
    EXPECT_TRUE(entries["article"]["passed"].toBool());
    // The reverse guard: both of these pages show no difference, so --expect-same passes.
    const QuilloRun same = check(
        {"--compare", "--expect-same", "--entry", "same", "--entry", "clock", "--report", "s"});
    EXPECT_EQ(same.exitStatus, 0) << same.out;
    // The cookie page answers the referrer, so --expect-same fails it.
    const QuilloRun notSame =
        check({"--compare", "--expect-same", "--entry", "cookie", "--report", "n"});
    EXPECT_EQ(notSame.exitStatus, 1) << notSame.out;
}

// A load that fails once by the network passes on its retry: flaky, and counted as passed. The
// JUnit file holds one test case per entry, and the failure's reason.
TEST_F(CheckCompare, ARetryMarksAFlakyEntryAndJUnitCountsTheRest) {
    LoopbackHttpServer site;
    auto calls = std::make_shared<std::atomic<int>>(0);
    // Only the first call gets an empty answer, which is the one failing load that the retry must
    // get past; every later call serves the page.
    site.addHandler("/flaky", [calls](const std::string&) {
        return ++*calls == 1 ? std::string() : page("<p>there now</p>");
    });
    site.addPage("/missing", "<!DOCTYPE html><title>Gone</title>", "404 Not Found");
    // The descriptions hold a space and the XML characters &, < and >, so the JUnit names must be
    // escaped and must come back as written. /fine has no route added here, and the test expects
    // it to pass.
    writeSpoofFile("flaky one;" + site.url("/flaky") + ";" + kSearch + "\r\n" +
                   "missing & <gone>;" + site.url("/missing") + ";" + kSearch + "\r\n" + "fine;" +
                   site.url("/fine") + ";" + kSearch + "\r\n");

    // --retries 1 allows at most two attempts for each entry.
    const QuilloRun run = check({"--retries", "1", "--report", "r", "--junit", "junit.xml"});
    EXPECT_EQ(run.exitStatus, 1) << run.err;  // the 404
    EXPECT_EQ(run.out, "2 of 3 entries passed, 1 failed, 1 flaky; report: r/index.html\n");
    std::map<std::string, QJsonObject> entries = report("r");
    EXPECT_TRUE(entries["flaky one"]["passed"].toBool());
    EXPECT_TRUE(entries["flaky one"]["flaky"].toBool());
    EXPECT_EQ(entries["flaky one"]["attempts"].toInt(), 2);
    EXPECT_FALSE(entries["fine"]["flaky"].toBool());
    // A 404 is an answer from the server, not a failed load, so it gets only its one attempt.
    EXPECT_EQ(entries["missing & <gone>"]["attempts"].toInt(), 1);  // an answer is not retried

    QFile junit(folder_.filePath("junit.xml"));
    ASSERT_TRUE(junit.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&junit);
    // `path` is the stack of open element names. Attributes are taken only at the expected
    // nesting, so a stray element elsewhere would not be counted.
    std::vector<std::string> path, cases, failures;
    std::map<std::string, std::string> suite;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const std::string name = xml.name().toString().toStdString();
            const std::string parent = path.empty() ? "" : path.back();
            if (name == "testsuite" && parent == "testsuites")
                for (const char* key : {"name", "tests", "failures", "errors"})
                    suite[key] = xml.attributes().value(key).toString().toStdString();
            if (name == "testcase" && parent == "testsuite")
                cases.push_back(xml.attributes().value("name").toString().toStdString());
            // A failure belongs to the test case most recently opened, which encloses it.
            if (name == "failure" && parent == "testcase")
                failures.push_back(cases.back() + ": " +
                                   xml.attributes().value("message").toString().toStdString());
            path.push_back(name);
        } else if (xml.isEndElement()) {
            path.pop_back();
        }
    }
    // A parse error also ends the loop, because the reader is then at its end, so the error is
    // checked only here.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // tests is 3 and failures is 1: only the 404 fails, while the flaky entry counts as passed.
    EXPECT_EQ(suite,
              (std::map<std::string, std::string>{
                  {"name", "quillo check"}, {"tests", "3"}, {"failures", "1"}, {"errors", "0"}}));
    // QXmlStreamReader unescapes names, so they must equal the descriptions exactly and in the
    // order of the list.
    EXPECT_EQ(cases, (std::vector<std::string>{"flaky one", "missing & <gone>", "fine"}));
    EXPECT_EQ(failures, std::vector<std::string>{"missing & <gone>: status 404"});

    // Without the retry, the same route fails.
    *calls = 0;
    // Without --retries there is one attempt, so the failing first load decides the entry.
    const QuilloRun once = check({"--entry", "flaky one", "--report", "once"});
    EXPECT_EQ(once.exitStatus, 1) << once.out;
}

}  // namespace
}  // namespace quillo::test

// A report read back: report.json and check.json give back the results and the
// scope they were written from (writing them again gives the same bytes, and
// the same index.html and JUnit), and a report that is not one, or that names a
// file outside its folder, is refused with where and what.

#include "commands/report_reading.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <string>
#include <vector>

#include "commands/check_verdict.h"
#include "commands/junit_report.h"
#include "commands/report_html.h"
#include "commands/report_json.h"
#include "commands/report_scope.h"

namespace quillo::test {
namespace {

using namespace quillo::commands;

// Builds a report that holds one result of each shape, plus a shard scope, and writes them with
// reportJson and scopeJson. It reads them back with readReportJson and readScopeJson and checks
// that writing what was read gives the same bytes, the same first HTML page and the same JUnit.
// The refusal tests start from a valid report, change one value through QJson, and check that the
// error names the file, the entry number and the key as well as what is wrong. isReportFileName is
// tested on its own for the names a report may give its pictures and archives. hop makes a GET hop
// with a fixed referer for building journeys.
SpoofHop hop(std::string address, std::optional<unsigned> status, HopKind kind) {
    SpoofHop made;
    made.method = "GET";
    made.address = std::move(address);
    made.status = status;
    made.referer = "https://ref.example/";
    made.reachedBy = kind;
    return made;
}

// Results with every part a report holds: a journey of every kind of request, a
// comparison with its picture and text diff, one not compared, lost and changed
// parameters, HARs, a flaky control, a refusal, a failure, and texts that are
// not UTF-8 or hold markup.
std::vector<CheckResult> richResults() {
    CheckResult journey;
    // The name holds markup and "&", so the HTML page's escaping is part of what must come out the
    // same; the target carries two tracking parameters.
    journey.entry = {"journey <b>&</b>", "http://t.example/a?utm_source=x&gclid=1",
                     "https://ref.example/", ""};
    SpoofRecord& record = journey.spoof.record;
    // There is one hop of each kind, and the second has no status. gclid is dropped at the second
    // request, and utm_source changes its value at the third.
    record.hops = {hop("http://t.example/a?utm_source=x&gclid=1", 302, HopKind::Target),
                   hop("http://t.example/b?utm_source=x", std::nullopt, HopKind::Redirect),
                   hop("http://t.example/c?utm_source=y", 200, HopKind::MetaRefresh),
                   hop("http://t.example/d?utm_source=y&ref=z", 200, HopKind::Script),
                   hop("http://t.example/e?utm_source=y&ref=z", 200, HopKind::Form)};
    record.hops[0].fetchSite = "cross-site";
    record.hops[0].referrerPolicy = "no-referrer";
    // Resetting leaves the hop with no Referer, which must read back as absent and not as empty
    // text.
    record.hops[1].referer.reset();
    record.hops[2].delayMs = 500;
    record.hops[2].timeMs = 812;
    record.finalAddress = record.hops.back().address;
    record.status = 200;
    record.documentReferrer = "https://ref.example/";
    record.referrerMatches = true;
    record.landingDocumentReferrer = "http://t.example/d";
    // Each of the two bytes is invalid UTF-8 and becomes U+FFFD, whose UTF-8 form is EF BF BD, so
    // the title reads back as "T" followed by two of those.
    record.title = "T\xff\xfe title";  // not UTF-8: shown as U+FFFD, and so read back
    record.visibleText = "line one\nline two";
    record.cookieNames = std::vector<std::string>{"a", "session"};
    // The parameter findings are derived from the hops rather than written by hand, so they agree
    // with them.
    journey.parameters = journeyParametersOf(record);
    journey.spoof.screenshot = "entry-005.png";
    journey.spoof.archive = "entry-005.har";
    journey.spoof.attempts = 2;
    // The control run starts as a default LoadResult, and its fields are then filled one by one.
    journey.control = LoadResult{};
    journey.control->record.finalAddress = "http://t.example/other";
    journey.control->record.status = 403;
    journey.control->record.timedOut = false;
    journey.control->screenshot = "entry-005-control.png";
    journey.control->archive = "entry-005-control.har";
    journey.control->attempts = 3;
    // 0.25 is the value later read back as pixelShare; the two short lists are a reason and a text
    // diff.
    journey.comparison = Comparison{
        true, {"status: 200 with the referrer, 403 without"}, {"- Denied", "+ Welcome"}, 0.25, {}};
    journey.diffScreenshot = "entry-005-diff.png";
    journey.passed = true;
    // Both runs are marked flaky, so the result read back must report flaky too.
    journey.spoof.flaky = true;
    journey.control->flaky = true;
    journey.seconds = 1.234;

    CheckResult refused;
    refused.entry = {"refused", "http://[::1", "", "The target address is malformed in its host"};
    refused.spoof.record = failedRecord(refused.entry.refusal);
    refused.failure = refused.entry.refusal;

    CheckResult failed;
    // This entry has an empty name and a referrer that is not an address, and its control could
    // not connect, so it was not compared.
    failed.entry = {"", "http://t.example/gone", "words, not an address", ""};
    failed.spoof.record.hops = {hop("http://t.example/gone", 404, HopKind::Target)};
    failed.spoof.record.status = 404;
    failed.spoof.record.finalAddress = "http://t.example/gone";
    failed.spoof.record.timedOut = true;
    failed.spoof.screenshot = "entry-007.png";
    // An empty screenshot error is written out and must come back empty.
    failed.screenshotError = "";
    failed.control = LoadResult{failedRecord("Could not connect"), {}, {}, 1, false, {}};
    failed.notCompared = "without the referrer, Could not connect";
    failed.failure = "status 404";
    failed.seconds = 30.5;
    return {journey, refused, failed};
}

// Shard 2 of 3 of a list of 10: entries 5 to 7.
ReportScope secondOfThree() {
    // Ten entries in three shards split 4, 3, 3, so shard 1 holds entries 1 to 4, shard 2 holds 5
    // to 7 and shard 3 holds 8 to 10.
    ReportScope scope;
    scope.listSize = 10;
    scope.listDigest = listDigest({{"a", "b", "c"}});
    scope.shards = 3;
    scope.parts = {listPart(10, 2, 3)};
    scope.judgedBy.compare = true;
    scope.judgedBy.expect = CheckOptions::Expect::Difference;
    // The status expectation is one exact code, 403, and one range, 200 to 299.
    scope.judgedBy.expectStatus = {{403, 403}, {200, 299}};
    scope.judgedBy.retries = 3;
    scope.judgedBy.settle = std::chrono::milliseconds(1500);
    return scope;
}

QByteArray firstPage(const std::vector<CheckResult>& results, const ReportScope& scope) {
    QByteArray first;
    // Only the page bytes matter here; the page name is ignored, and the callback keeps the bytes
    // and returns false.
    forEachReportPage(results, scope, [&](const std::string&, const QByteArray& html) {
        first = html;
        return false;
    });
    return first;
}

TEST(ReportReading, ResultsComeBackAsTheyWereWritten) {
    const std::vector<CheckResult> results = richResults();
    const ReportScope scope = secondOfThree();
    const QByteArray json = reportJson(results, scope);
    std::string error;
    const std::optional<ReportEntries> read = readReportJson(json, error);
    ASSERT_TRUE(read) << error;
    // The three results are numbered from the first entry of shard 2, giving 5, 6 and 7.
    EXPECT_EQ(read->numbers, (std::vector<size_t>{5, 6, 7}));
    EXPECT_EQ(reportJson(read->results, scope), json);
    // What the report's readers are shown is the same as well.
    EXPECT_EQ(firstPage(read->results, scope), firstPage(results, scope));
    EXPECT_EQ(junitXml(read->results), junitXml(results));

    const CheckResult& journey = read->results[0];
    ASSERT_EQ(journey.spoof.record.hops.size(), 5u);
    EXPECT_EQ(journey.spoof.record.hops[2].reachedBy, HopKind::MetaRefresh);
    EXPECT_EQ(journey.spoof.record.hops[2].delayMs, 500u);
    // Hop 2's referer was reset, so it stays unset after the read.
    EXPECT_FALSE(journey.spoof.record.hops[1].referer);
    EXPECT_EQ(journey.spoof.record.title, "T\xef\xbf\xbd\xef\xbf\xbd title");
    ASSERT_TRUE(journey.parameters);
    ASSERT_EQ(journey.parameters->lost.size(), 1u);
    EXPECT_EQ(journey.parameters->lost[0].name, "gclid");
    // gclid is in the first request's address and missing from the second's, so request 2 is where
    // it was lost.
    EXPECT_EQ(journey.parameters->lost[0].request, 2u);
    ASSERT_TRUE(journey.comparison);
    EXPECT_EQ(journey.comparison->pixelShare, 0.25);
    EXPECT_EQ(journey.diffScreenshot, "entry-005-diff.png");
    ASSERT_TRUE(journey.control);
    EXPECT_EQ(journey.control->attempts, 3);
    EXPECT_TRUE(journey.flaky());
    EXPECT_EQ(journey.seconds, 1.234);
    EXPECT_EQ(read->results[1].entry.refusal, "The target address is malformed in its host");
    EXPECT_EQ(read->results[2].notCompared, "without the referrer, Could not connect");
    EXPECT_EQ(read->results[2].failure, "status 404");
    EXPECT_TRUE(read->results[2].spoof.record.timedOut);
}

TEST(ReportReading, TheScopeComesBackAsItWasWritten) {
    ReportScope merged = secondOfThree();
    // This is a merge that holds shards 1 and 3 and lists shard 2 as missing;
    // ReportScope::whole(4) is the third shape tried.
    merged.parts = {listPart(10, 1, 3), listPart(10, 3, 3)};
    merged.missing = {listPart(10, 2, 3)};
    for (const ReportScope& scope : {secondOfThree(), merged, ReportScope::whole(4)}) {
        const QByteArray json = scopeJson(scope);
        std::string error;
        const std::optional<ReportScope> read = readScopeJson(json, error);
        ASSERT_TRUE(read) << error << json.toStdString();
        EXPECT_EQ(scopeJson(*read), json);
        EXPECT_EQ(read->entries(), scope.entries());
        EXPECT_EQ(judgingWords(read->judgedBy), judgingWords(scope.judgedBy));
    }
}

// `json` with the first entry's `key` set to `value` (removed when undefined).
QByteArray withKey(const QByteArray& json, const char* key, const QJsonValue& value) {
    // Only the first entry is changed, which is why the expected errors say "entry 1".
    QJsonArray entries = QJsonDocument::fromJson(json).array();
    QJsonObject first = entries[0].toObject();
    if (value.isUndefined())
        first.remove(key);
    else
        first[key] = value;
    entries[0] = first;
    return QJsonDocument(entries).toJson();
}

TEST(ReportReading, AReportThatIsNotOneIsRefusedSayingWhereAndWhat) {
    const QByteArray json = reportJson(richResults(), secondOfThree());
    QJsonObject badHop = QJsonDocument::fromJson(json).array()[0].toObject();
    QJsonArray hops = badHop["hops"].toArray();
    QJsonObject first = hops[0].toObject();
    // "teleport" is not a known way of reaching a hop. It is put into the first hop, so the error
    // reads "hops 1".
    first["reached_by"] = "teleport";
    hops[0] = first;
    // The screenshot cases cover a way up and out, an absolute path, a subfolder, a bare "..", a
    // hidden name, the wrong extension and a number. status must fit 0 to 4294967295, so -1 and
    // 1e20 both fail, and 1.5 fails because it is not whole.
    const struct {
        QByteArray bytes;
        std::string error;
    } cases[] = {
        {"not json", "report.json is not JSON"},
        {"{}", "report.json is not a list of entries"},
        {"[1]", "report.json, entry 1: is not an object"},
        {withKey(json, "screenshot", "../x.png"), "entry 1: \"screenshot\" is not the name of"},
        {withKey(json, "screenshot", "/etc/passwd"), "(/etc/passwd)"},
        {withKey(json, "screenshot", "a/b.png"), "\"screenshot\" is not the name"},
        {withKey(json, "screenshot", ".."), "\"screenshot\" is not the name"},
        {withKey(json, "screenshot", ".entry-005.png"), "\"screenshot\" is not the name"},
        {withKey(json, "screenshot", "entry-005.har"), "is not the name of a .png file"},
        {withKey(json, "har", "entry-005.png"), "\"har\" is not the name of a .har file"},
        {withKey(json, "screenshot", 7), "\"screenshot\" is not the name"},
        {withKey(json, "passed", QJsonValue(QJsonValue::Undefined)),
         "entry 1: \"passed\" is missing"},
        {withKey(json, "passed", "yes"), "\"passed\" is not true or false"},
        {withKey(json, "number", 0), "\"number\" is not a whole number from 1"},
        {withKey(json, "status", -1), "\"status\" is not a whole number from 0 to 4294967295"},
        {withKey(json, "status", 1e20), "\"status\" is not a whole number"},
        {withKey(json, "attempts", 1.5), "\"attempts\" is not a whole number"},
        {withKey(json, "seconds", -1), "\"seconds\" is below 0"},
        {withKey(json, "hops", "x"), "\"hops\" is not a list"},
        {withKey(json, "hops", hops), "entry 1: \"hops\" 1: \"reached_by\" is not a way"},
        {withKey(json, "cookie_names", QJsonArray{1}), "\"cookie_names\" holds a non-text"},
        {withKey(json, "control", 1), "\"control\" is not an object"},
        {withKey(json, "comparison", QJsonObject{{"answers_referrer", true}}),
         "\"comparison\": \"differences\" is missing"},
        {withKey(json, "parameters", QJsonObject{{"kept", 1}}),
         "\"parameters\": \"kept\" is not a list"},
    };
    for (const auto& c : cases) {
        std::string error;
        // Every case must be refused, and its error must contain the expected text.
        EXPECT_FALSE(readReportJson(c.bytes, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(ReportReading, ACheckJsonThatIsNotOneIsRefused) {
    const QByteArray json = scopeJson(secondOfThree());
    // `json` with `change` made to its object.
    const auto changed = [&](const std::function<void(QJsonObject&)>& change) {
        QJsonObject object = QJsonDocument::fromJson(json).object();
        change(object);
        return QJsonDocument(object).toJson();
    };
    // Makes one part object in check.json's form: the shard, its first entry and its count.
    const auto part = [](int shard, int first, int count) {
        return QJsonObject{{"shard", shard}, {"first", first}, {"count", count}};
    };
    // Changes one option inside "judged_by" and keeps the others.
    const auto judged = [&](const char* key, const QJsonValue& value) {
        return changed([&](QJsonObject& o) {
            QJsonObject options = o["judged_by"].toObject();
            options[key] = value;
            o["judged_by"] = options;
        });
    };
    // Shard 2 of 3 is given first entry 4 when 5 is right, and shard 4 is beyond 3 shards. Parts
    // listed as 3 then 1 are out of order, and a "missing" that names shard 2, which "parts"
    // already holds, names it twice.
    const struct {
        QByteArray bytes;
        std::string error;
    } cases[] = {
        {"[]", "check.json is not an object"},
        {changed([](QJsonObject& o) { o["format"] = "quillo check report 2"; }),
         "its \"format\" is not \"quillo check report 1\""},
        {changed([](QJsonObject& o) { o.remove("format"); }), "\"format\" is missing"},
        {changed([](QJsonObject& o) { o["shards"] = 0; }), "\"shards\" is not a whole number"},
        {changed([](QJsonObject& o) { o["shards"] = 1001; }), "from 1 to 1000"},
        {changed([&](QJsonObject& o) { o["parts"] = QJsonArray{part(2, 4, 3)}; }),
         "shard 2 of 3 of a list of 10 entries holds entries 5 to 7, not entries "
         "4 to 6"},
        {changed([&](QJsonObject& o) { o["parts"] = QJsonArray{part(4, 5, 3)}; }),
         "\"shard\" is not a whole number from 1 to 3"},
        {changed([&](QJsonObject& o) {
             o["parts"] = QJsonArray{part(3, 8, 3), part(1, 1, 4)};
         }),
         "shard 1 is out of order, or named twice"},
        {changed([&](QJsonObject& o) { o["missing"] = QJsonArray{part(2, 5, 3)}; }),
         "shard 2 is out of order, or named twice"},
        {changed([](QJsonObject& o) {
             QJsonObject list = o["list"].toObject();
             list["entries"] = 1e12;
             o["list"] = list;
         }),
         "\"list\": \"entries\" is not a whole number"},
        {judged("retries", 11), "\"judged_by\": \"retries\" is not a whole number from 0 to 10"},
        {judged("timeout_ms", 0), "\"timeout_ms\" is not a whole number from 1000"},
        {judged("expect", "maybe"), "\"expect\" is neither \"difference\" nor \"same\""},
        {judged("expect_status", "600"), "\"expect_status\" is not codes and classes"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(readScopeJson(c.bytes, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    // Trailing spaces keep the JSON valid, so the refusal rests on the size alone.
    EXPECT_FALSE(readScopeJson(json + QByteArray(kMostScopeJsonBytes, ' '), error));
    EXPECT_EQ(error, "check.json is larger than 1 MiB");
}

TEST(ReportReading, AReportFileNameIsAPlainNameOfItsOwnFolder) {
    for (const char* name : {"entry-001.png", "entry-0042-control.png", "a_b.c.png"})
        EXPECT_TRUE(isReportFileName(name, ".png")) << name;
    // The refused names are: empty, the bare extension, a way up, an absolute path, either kind of
    // slash, the wrong extension, a space, a non-ASCII letter and a trailing line break.
    for (const char* name : {"", ".png", "../x.png", "/etc/x.png", "a/b.png", "a\\b.png",
                             "entry-001.har", "entry 1.png", "entr\xc3\xa9.png", "x.png\n"})
        EXPECT_FALSE(isReportFileName(QString::fromUtf8(name), ".png")) << name;
    // 252 letters plus ".png" make 256 characters and are refused; 251 letters plus ".png" make
    // 255 and pass.
    EXPECT_FALSE(isReportFileName(QString(252, 'a') + ".png", ".png"));
    EXPECT_TRUE(isReportFileName(QString(251, 'a') + ".png", ".png"));
}

}  // namespace
}  // namespace quillo::test

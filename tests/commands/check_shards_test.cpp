// A list split across CI runners: `quillo check --shard I/N` checks each part, the parts cover
// the list once and in order, and `quillo check --merge` joins their reports on a machine with
// no display and no session bus, starting nothing, into what one check of the whole list
// reports.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands/check_report.h"
#include "commands/check_verdict.h"
#include "commands/journey_parameters.h"
#include "commands/report_folder.h"
#include "commands/report_scope.h"
#include "commands/report_spool.h"
#include "tests/support/child_processes.h"
#include "tests/support/helper_fixture.h"
#include "tests/support/http_head.h"
#include "tests/support/http_routes.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/quillo_run.h"

namespace quillo::test {
namespace {

// The lines of `err` that name a failed entry, in order.
std::string failuresIn(const std::string& err) {
    std::string lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("quillo check: failed: ", 0) == 0) lines += line + "\n";
    return lines;
}

constexpr char kSearch[] = "https://search.example/results";

class CheckShards : public CheckFolderTest {
protected:
    void writeList(const std::string& text) { writeSpoofFile(text, "list.txt"); }
    QuilloRun check(
        const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const std::function<void()>& whileRunning = nullptr) {
        return runQuillo(QStringList{"check"} + arguments, folder_.path(), environment,
                         QString::fromStdString(kQuilloPath), whileRunning);
    }
    QJsonDocument json(const QString& file) const {
        QFile in(folder_.filePath(file));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
        return QJsonDocument::fromJson(in.readAll());
    }
    // The entries of the report in `report`, in its order.
    std::vector<QJsonObject> entries(const QString& report) const {
        std::vector<QJsonObject> read;
        for (const QJsonValue& entry : json(report + "/report.json").array())
            read.push_back(entry.toObject());
        return read;
    }
    // The names of the test cases of the JUnit file, and its counts.
    std::vector<std::string> junitCases(const QString& file, std::string& counts) const {
        QFile in(folder_.filePath(file));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&in);
        std::vector<std::string> names;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == u"testsuite")
                counts = xml.attributes().value("tests").toString().toStdString() + " tests, " +
                         xml.attributes().value("failures").toString().toStdString() + " failed";
            if (xml.name() == u"testcase")
                names.push_back(xml.attributes().value("name").toString().toStdString());
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        return names;
    }
};

TEST_F(CheckShards, ThePartsCoverTheListOnceAndTheirMergeIsTheWholeCheck) {
    LoopbackHttpServer site;
    site.addPage("/page", "<!DOCTYPE html><title>Page</title><p>One page for everyone</p>");
    site.addPage("/missing", "<!DOCTYPE html><title>Not here</title>", "404 Not Found");
    site.addHandler("/article", [](const std::string& head) {
        const std::vector<std::string> referer = headerValues(head, "Referer");
        const bool searcher = referer.size() == 1 && referer.front() == kSearch;
        return httpAnswer("200 OK", std::string("<!DOCTYPE html><title>News</title><body>") +
                                        (searcher ? "<p>All of the story.</p>"
                                                  : "<div style=\"background: red; height: "
                                                    "400px\">Subscribe to read on</div>") +
                                        "</body>");
    });
    // Entry 2 is refused before any load, 3 and 9 are not found, 5 answers the referrer.
    std::string list;
    for (int n = 1; n <= 10; ++n) {
        const std::string target = n == 2   ? "http://[::1"
                                   : n == 3 ? site.url("/missing")
                                   : n == 9 ? site.url("/missing?n=9")
                                   : n == 5 ? site.url("/article")
                                            : site.url("/page?n=" + std::to_string(n));
        list += "entry " + std::to_string(n) + ";" + target + ";" + kSearch + "\n";
    }
    writeList(list);
    const QStringList common = {"--file", "list.txt", "--compare", "--jobs", "2"};
    const std::string summary = "7 of 10 entries passed, 3 failed, 1 answer the referrer";

    const QuilloRun whole =
        check(common + QStringList{"--report", "whole", "--junit", "whole.xml"});
    ASSERT_EQ(whole.exitStatus, 1) << whole.err;
    EXPECT_EQ(whole.out, summary + "; report: whole/index.html\n");
    // Its log names the failed entries and why, in the list's order.
    const std::string failures = failuresIn(whole.err);
    EXPECT_EQ(failures.rfind("quillo check: failed: 2 entry 2: The target address is malformed", 0),
              0u)
        << whole.err;
    EXPECT_NE(failures.find("\nquillo check: failed: 3 entry 3: status 404\n"
                            "quillo check: failed: 9 entry 9: status 404\n"),
              std::string::npos)
        << whole.err;

    // 10 entries in 3 parts: 1 to 4, 5 to 7, 8 to 10; the second holds no failure.
    std::vector<int> numbers;
    const int statuses[] = {1, 0, 1};
    for (int shard = 1; shard <= 3; ++shard) {
        SCOPED_TRACE(shard);
        const QString report = QString("part-%1").arg(shard);
        const QuilloRun part =
            check(common + QStringList{"--shard", QString("%1/3").arg(shard), "--report", report});
        EXPECT_EQ(part.exitStatus, statuses[shard - 1]) << part.err;
        for (const QJsonObject& entry : entries(report)) {
            const int number = entry["number"].toInt();
            numbers.push_back(number);
            EXPECT_EQ(entry["description"].toString(), QString("entry %1").arg(number));
            // Its files are named by its place in the whole list.
            if (number == 2) continue;  // refused: no picture
            const QString picture = QString("entry-%1.png").arg(number, 3, 10, QChar('0'));
            EXPECT_EQ(entry["screenshot"].toString(), picture);
            EXPECT_EQ(entry["control_screenshot"].toString(),
                      QString("entry-%1-control.png").arg(number, 3, 10, QChar('0')));
            EXPECT_TRUE(QFile::exists(folder_.filePath(report + "/" + picture))) << number;
        }
        const QJsonObject scope = json(report + "/check.json").object();
        EXPECT_EQ(scope["shards"].toInt(), 3);
        EXPECT_EQ(scope["list"]["entries"].toInt(), 10);
        EXPECT_EQ(scope["parts"][0]["shard"].toInt(), shard);
        EXPECT_TRUE(scope["judged_by"]["compare"].toBool());
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // On a bare machine, the merge starts neither a display nor a helper.
    const int displays = runningBelow("Xvfb");
    int started = 0;
    const QuilloRun merged = check(
        {"--merge", "part-1", "part-2", "part-3", "--report", "merged", "--junit", "merged.xml"},
        bareMachine(),
        [&] { started = std::max(started, runningHelpers() + runningBelow("Xvfb") - displays); });
    EXPECT_EQ(merged.exitStatus, 1) << merged.err;
    EXPECT_EQ(merged.err, failures);  // what the whole check said of its failures, and no more
    EXPECT_EQ(merged.out, summary + "; report: merged/index.html\n");
    EXPECT_EQ(started, 0);

    const std::vector<QJsonObject> wholeEntries = entries("whole");
    const std::vector<QJsonObject> mergedEntries = entries("merged");
    ASSERT_EQ(mergedEntries.size(), wholeEntries.size());
    for (size_t i = 0; i < wholeEntries.size(); ++i) {
        SCOPED_TRACE(i + 1);
        for (const char* key :
             {"number", "description", "target", "referrer", "passed", "failure", "final_address",
              "status", "error", "screenshot", "control_screenshot"})
            EXPECT_EQ(mergedEntries[i][key], wholeEntries[i][key]) << key;
        EXPECT_EQ(mergedEntries[i]["comparison"]["answers_referrer"],
                  wholeEntries[i]["comparison"]["answers_referrer"]);
        EXPECT_EQ(mergedEntries[i]["comparison"]["diff_screenshot"],
                  wholeEntries[i]["comparison"]["diff_screenshot"]);
        for (const QJsonValue& file :
             {mergedEntries[i]["screenshot"], mergedEntries[i]["control_screenshot"],
              mergedEntries[i]["comparison"]["diff_screenshot"]}) {
            if (!file.isString()) continue;  // none, or no comparison
            const QImage picture(folder_.filePath("merged/" + file.toString()));
            EXPECT_EQ(picture.size(), QSize(1024, 768)) << file.toString().toStdString();
        }
    }
    std::string wholeCounts, mergedCounts;
    const std::vector<std::string> wholeCases = junitCases("whole.xml", wholeCounts);
    EXPECT_EQ(junitCases("merged.xml", mergedCounts), wholeCases);
    EXPECT_EQ(mergedCounts, "10 tests, 3 failed");
    EXPECT_EQ(mergedCounts, wholeCounts);
    ASSERT_EQ(wholeCases.size(), 10u);
    EXPECT_EQ(wholeCases[4], "entry 5");

    // A part whose runner died: the merge says so, and cannot pass.
    const QuilloRun partial =
        check({"--merge", "part-3", "part-1", "--report", "partial"}, bareMachine());
    EXPECT_EQ(partial.exitStatus, 1);
    EXPECT_EQ(partial.err,
              "quillo check: no report of shard 2 of 3 (entries 5 to 7) was given; its entries "
              "count as not checked\n" +
                  failures);
    EXPECT_EQ(partial.out,
              "4 of 10 entries passed, 3 failed, 0 answer the referrer, 3 not checked (no report "
              "of shard 2 of 3); report: partial/index.html\n");
    EXPECT_EQ(entries("partial").size(), 7u);
}

// More parts than entries: a part may be empty, and then loads nothing and passes.
TEST_F(CheckShards, AnEmptyPartLoadsNothingAndPasses) {
    writeList("one;http://127.0.0.1:9/;\ntwo;http://127.0.0.1:9/;\n");
    const QuilloRun run =
        check({"--file", "list.txt", "--shard", "3/3", "--report", "empty"}, bareMachine());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no display of its own was needed
    EXPECT_EQ(run.out, "0 of 0 entries passed, 0 failed; report: empty/index.html\n");
    EXPECT_TRUE(json("empty/report.json").array().isEmpty());
    EXPECT_EQ(json("empty/check.json")["parts"][0]["count"].toInt(), 0);
    EXPECT_EQ(runningHelpers(), 0);
    // --list lists the part's entries.
    const QuilloRun listed = check({"--file", "list.txt", "--shard", "2/3", "--list"});
    EXPECT_EQ(listed.exitStatus, 0);
    EXPECT_EQ(listed.out, "two\n");
    EXPECT_EQ(check({"--file", "list.txt", "--shard", "3/3", "--list"}).out, "");
    const QuilloRun refused = check({"--file", "list.txt", "--shard", "4/3"});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.err, "quillo check: --shard takes I/N with 1 <= I <= N <= 1000, not 4/3\n");
}

// The results of a --compare --har check of a list of 10: entry 1 is refused before any load,
// every third fails, entry 5 answers the referrer, entry 7 passed on a later load, and each
// loaded one has its pictures and HARs named by its place in the list.
std::vector<commands::CheckResult> tenResults(const std::vector<SpoofLine>& lines) {
    using namespace quillo::commands;
    std::vector<CheckResult> results;
    for (size_t at = 0; at < lines.size(); ++at) {
        const size_t number = at + 1;
        CheckResult result;
        result.entry = {lines[at].description, lines[at].target, lines[at].referrer, ""};
        result.seconds = 0.25 * static_cast<double>(number);
        if (number == 1) {
            result.entry.refusal = "The target address is malformed in its host";
            result.spoof.record = failedRecord(result.entry.refusal);
            result.failure = result.entry.refusal;
            results.push_back(std::move(result));
            continue;
        }
        SpoofRecord& record = result.spoof.record;
        SpoofHop hop;
        hop.method = "GET";
        hop.address = lines[at].target;
        hop.referer = lines[at].referrer;
        hop.status = number % 3 == 0 ? 404 : 200;
        hop.timeMs = static_cast<unsigned>(10 * number);
        record.hops = {hop};
        record.finalAddress = hop.address;
        record.status = hop.status;
        record.documentReferrer = lines[at].referrer;
        record.referrerMatches = true;
        record.title = "Page " + std::to_string(number);
        record.visibleText = number == 5 ? "All of the story." : "Subscribe to read on";
        result.parameters = journeyParametersOf(record);
        result.spoof.screenshot = screenshotName(at, lines.size());
        result.spoof.archive = archiveName(at, lines.size());
        result.control = LoadResult{};
        result.control->record = record;
        result.control->record.hops[0].referer.reset();
        result.control->record.visibleText = "Subscribe to read on";
        result.control->screenshot = screenshotName(at, lines.size(), "-control");
        result.control->archive = archiveName(at, lines.size(), "-control");
        result.comparison = Comparison{number == 5, {}, {}, number == 5 ? 0.5 : 0.0, {}};
        if (number == 5)
            result.comparison->textDiff = {"- Subscribe to read on", "+ All of the story."};
        result.diffScreenshot = screenshotName(at, lines.size(), "-diff");
        result.passed = number % 3 != 0;
        if (!result.passed) result.failure = "status 404";
        if (number == 7) {
            result.spoof.attempts = 2;
            result.spoof.flaky = true;
        }
        results.push_back(std::move(result));
    }
    return results;
}

// Writes the report of the scope's entries of `results` into `path` as a check does, through
// the spool, with each picture and HAR a file whose bytes name it and the folder; and the JUnit
// file at `junit`, when given.
void writeReportOf(const std::string& path, const std::vector<commands::CheckResult>& results,
                   const commands::ReportScope& scope, const std::string& junit = {}) {
    using namespace quillo::commands;
    std::string error;
    const std::optional<ReportFolder> folder = ReportFolder::open(path, error);
    ASSERT_TRUE(folder) << error;
    ReportSpool spool(*folder, scope, !junit.empty());
    for (size_t i = 0; i < scope.entries(); ++i) {
        const CheckResult& result = results[scope.positionOf(i)];
        for (const QString& name :
             {result.spoof.screenshot, result.spoof.archive, result.diffScreenshot,
              result.control ? result.control->screenshot : QString(),
              result.control ? result.control->archive : QString()})
            if (!name.isEmpty()) {
                ASSERT_EQ(folder->write(name.toStdString(), path + ": " + name.toStdString()), "");
            }
        spool.add(i, result);
    }
    ASSERT_TRUE(spool.writeReport().empty());
    if (!junit.empty()) {
        ASSERT_EQ(spool.writeJunit(junit), "");
    }
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "(missing " + path + ")";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The merge writes its report with the check's own writers: for the same results, the same
// report.json, index.html and JUnit bytes as one check of the whole list.
TEST(MergedReport, HasTheBytesOfOneCheckOfTheWholeList) {
    using namespace quillo::commands;
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const auto in = [&](const std::string& name) {
        return temporary.filePath(QString::fromStdString(name)).toStdString();
    };
    std::vector<SpoofLine> lines;
    for (int n = 1; n <= 10; ++n)
        lines.push_back({"entry " + std::to_string(n),
                         "http://127.0.0.1:9/page?n=" + std::to_string(n), kSearch});
    const std::vector<CheckResult> results = tenResults(lines);
    CheckOptions options;
    options.compare = true;
    options.har = true;
    ReportScope scope = ReportScope::whole(lines.size(), options);
    scope.listDigest = listDigest(lines);
    writeReportOf(in("whole"), results, scope, in("whole.xml"));
    scope.shards = 3;
    for (unsigned shard = 1; shard <= 3; ++shard) {
        scope.parts = {listPart(lines.size(), shard, 3)};
        writeReportOf(in("part-" + std::to_string(shard)), results, scope);
    }

    const QuilloRun merged = runQuillo({"check", "--merge", "part-2", "part-3", "part-1",
                                        "--report", "merged", "--junit", "merged.xml"},
                                       temporary.path(), bareMachine());
    EXPECT_EQ(merged.exitStatus, 1) << merged.err;  // entries 3, 6 and 9 failed, 1 was refused
    EXPECT_EQ(merged.err,
              "quillo check: failed: 1 entry 1: The target address is malformed in its host\n"
              "quillo check: failed: 3 entry 3: status 404\n"
              "quillo check: failed: 6 entry 6: status 404\n"
              "quillo check: failed: 9 entry 9: status 404\n");
    EXPECT_EQ(merged.out,
              "6 of 10 entries passed, 4 failed, 1 answer the referrer; report: "
              "merged/index.html\n");
    for (const char* name : {"report.json", "index.html"})
        EXPECT_EQ(bytesOf(in("merged/") + name), bytesOf(in("whole/") + name)) << name;
    EXPECT_EQ(bytesOf(in("merged.xml")), bytesOf(in("whole.xml")));
    // Each file is its part's, under the name the whole list gives it.
    EXPECT_EQ(bytesOf(in("merged/entry-005-control.har")),
              in("part-2") + ": entry-005-control.har");
    EXPECT_EQ(bytesOf(in("merged/entry-010-diff.png")), in("part-3") + ": entry-010-diff.png");
    EXPECT_EQ(bytesOf(in("merged/entry-002.png")), in("part-1") + ": entry-002.png");
    EXPECT_EQ(runningHelpers(), 0);
}

}  // namespace
}  // namespace quillo::test

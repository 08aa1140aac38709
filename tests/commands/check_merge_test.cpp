// The reports of a list's parts (--shard) joined again (--merge), without a
// helper: its options, and the merge of reports written on disk, what it
// refuses and what it copies.

#include "commands/check_merge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands/check_options.h"
#include "commands/check_report.h"
#include "commands/check_summary.h"
#include "commands/junit_report.h"
#include "commands/report_html.h"
#include "commands/report_scope.h"
#include "tests/support/files.h"

namespace quillo::test {
namespace {

using namespace quillo::commands;

// --merge makes a merge command only where it stands as an option. After --entry or --report it is
// their value, and after "--" it is a plain word. The form "--merge=x" still counts, and is
// refused later by readMergeOptions.
TEST(MergeOptions, TheMergeTakesFoldersAReportAndAJUnitFileAndNothingElse) {
    EXPECT_TRUE(isMergeCommand({"--merge", "a"}));
    EXPECT_TRUE(isMergeCommand({"--report", "out", "a", "--merge"}));
    EXPECT_TRUE(isMergeCommand({"--merge=x"}));
    EXPECT_FALSE(isMergeCommand({"--entry", "--merge"}));   // a description
    EXPECT_FALSE(isMergeCommand({"--report", "--merge"}));  // a folder's name
    EXPECT_FALSE(isMergeCommand({"--", "--merge"}));
    EXPECT_FALSE(isMergeCommand({"--compare"}));

    std::string error;
    // Options may come anywhere among the folders, in both the "--report=all" and the "--report
    // all" forms. Words that are not options are folders, kept in their order, and after "--" even
    // "-3" is a folder.
    const std::optional<MergeOptions> read = readMergeOptions(
        {"shard-1", "--merge", "--report=all", "shard-2", "--junit", "j.xml", "--", "-3"}, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->folders, (std::vector<std::string>{"shard-1", "shard-2", "-3"}));
    EXPECT_EQ(read->reportFolder, "all");
    EXPECT_EQ(read->junitFile, "j.xml");
    // --help is read without any folder; the optional is dereferenced at once, so this also
    // expects it not to be empty.
    EXPECT_TRUE(readMergeOptions({"--merge", "--help"}, error)->help);

    // Each refusal is checked by a part of its message only, so the rest of the wording may
    // change.
    const struct {
        std::vector<std::string> words;
        std::string error;
    } refused[] = {
        {{"--merge"}, "--merge needs the report folders of the parts to join"},
        {{"--merge", "a", "--compare"},
         "--compare is not taken with --merge, which joins the reports of a "
         "check's parts: it "
         "takes only --report and --junit"},
        {{"--merge", "a", "--shard", "1/2"}, "--shard is not taken with --merge"},
        {{"--merge", "--file=x", "a"}, "--file is not taken with --merge"},
        {{"--merge=yes", "a"}, "--merge takes no value"},
        {{"--merge", "a", "--report"}, "--report needs a value"},
        {{"--merge", "a", "--junit="}, "--junit needs a value"},
        {{"--merge", "a", "--reprot", "x"}, "unknown option --reprot; did you mean --report?"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(readMergeOptions(c.words, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

std::vector<SpoofLine> listOf(size_t size, const std::string& prefix = "entry ") {
    std::vector<SpoofLine> lines;
    for (size_t i = 1; i <= size; ++i)
        lines.push_back({prefix + std::to_string(i), "http://t.example/" + std::to_string(i),
                         "https://ref.example/"});
    return lines;
}

// The scope of one part as a check of shard `shard` of `shards` would record it. It holds the
// whole list's size and digest so that parts of different lists can be told apart, and the options
// so that parts judged differently can be refused.
ReportScope scopeOf(const std::vector<SpoofLine>& lines, unsigned shard, unsigned shards,
                    const CheckOptions& options = {}) {
    ReportScope scope;
    scope.listSize = lines.size();
    scope.listDigest = listDigest(lines);
    scope.shards = shards;
    scope.parts = {listPart(lines.size(), shard, shards)};
    scope.judgedBy = options;
    return scope;
}

// The results of a check of the scope's part: every third entry fails, each has
// a picture named as a check names it, and with --compare a control's and a
// difference's too.
std::vector<CheckResult> resultsOf(const std::vector<SpoofLine>& lines, const ReportScope& scope) {
    std::vector<CheckResult> results;
    for (size_t i = 0; i < scope.entries(); ++i) {
        // positionOf maps the part's i-th entry to its place in the whole list. Positions 2, 5 and
        // 8 (entries 3, 6 and 9) get a 404 and fail.
        const size_t position = scope.positionOf(i);
        const SpoofLine& line = lines[position];
        CheckResult result;
        result.entry = {line.description, line.target, line.referrer, ""};
        result.spoof.record.finalAddress = line.target;
        result.spoof.record.status = position % 3 == 2 ? 404 : 200;
        result.passed = position % 3 != 2;
        if (!result.passed) result.failure = "status 404";
        // The picture names follow the entry's place in the list; with 10 entries, position 0
        // gives "entry-001.png".
        result.spoof.screenshot = screenshotName(position, lines.size());
        if (scope.judgedBy.compare) {
            // The control reuses the spoof's record, and the comparison says the page does not
            // answer. Only the picture names and the options matter to the merge.
            result.control = LoadResult{result.spoof.record, {}, {}, 1, false, {}};
            result.control->screenshot = screenshotName(position, lines.size(), "-control");
            result.comparison = Comparison{false, {}, {}, 0.0, {}};
            result.diffScreenshot = screenshotName(position, lines.size(), "-diff");
        }
        results.push_back(std::move(result));
    }
    return results;
}

// Writes the part's report into `path` as a check writes it, each picture's
// bytes naming it and the part ("shard 2: entry-005.png").
void writePart(const std::string& path, const std::vector<CheckResult>& results,
               const ReportScope& scope) {
    std::string error;
    const std::optional<ReportFolder> folder = ReportFolder::open(path, error);
    ASSERT_TRUE(folder) << error;
    // The control's name is empty when there is no --compare, and empty names are skipped, so only
    // pictures that exist are written.
    for (const CheckResult& result : results)
        for (const QString& name :
             {result.spoof.screenshot, result.control ? result.control->screenshot : QString(),
              result.diffScreenshot})
            if (!name.isEmpty()) {
                // An empty string from write means success. The bytes name the part, so the test
                // can tell which shard a copied file came from.
                ASSERT_EQ(folder->write(name.toStdString(),
                                        "shard " + std::to_string(scope.parts[0].shard) + ": " +
                                            name.toStdString()),
                          "");
            }
    // writeCheckReport returns its messages, and none means all of the report was written. The
    // refusal cases below delete check.json and report.json from the result.
    ASSERT_TRUE(writeCheckReport(*folder, results, scope).empty());
}

void writePart(const std::string& path, const std::vector<SpoofLine>& lines, unsigned shard,
               unsigned shards, const CheckOptions& options = {}) {
    const ReportScope scope = scopeOf(lines, shard, shards, options);
    writePart(path, resultsOf(lines, scope), scope);
}

// The reports at `paths` read and joined; `error` says why not.
std::optional<MergedReport> merge(const std::vector<std::string>& paths, std::string& error) {
    // The first report that cannot be read ends the merge; `error` is then left as readPartReport
    // set it.
    std::vector<PartReport> reports;
    for (const std::string& path : paths) {
        std::optional<PartReport> report = readPartReport(path, error);
        if (!report) return std::nullopt;
        reports.push_back(std::move(*report));
    }
    // Only here are the parts checked against each other: same list, same split, same options, and
    // no shard given twice.
    return joinPartReports(std::move(reports), error);
}

// `path`'s report.json with `change` made to its first entry.
void changeFirstEntry(const std::string& path, const std::function<void(QJsonObject&)>& change) {
    // The JSON is rewritten without touching check.json or the pictures, so the report can be made
    // to disagree with its own scope.
    QJsonArray entries =
        QJsonDocument::fromJson(QByteArray::fromStdString(readFile(path + "/report.json"))).array();
    QJsonObject first = entries[0].toObject();
    change(first);
    entries[0] = first;
    writeFile(path + "/report.json", QJsonDocument(entries).toJson().toStdString());
}

// 10 entries split in 3 parts: shard 1 holds entries 1 to 4, shard 2 holds 5 to 7, and shard 3
// holds 8 to 10. Only shards 1 and 3 are written, so 7 results are expected.
TEST(MergeReports, PartsJoinInTheListsOrderWithTheirFilesNamedByTheirPlaces) {
    TempFolder temporary;
    const std::vector<SpoofLine> lines = listOf(10);
    CheckOptions compare;
    // With --compare each entry has three pictures: the spoof, the control and the diff.
    compare.compare = true;
    writePart(temporary.file("shard-3"), lines, 3, 3, compare);
    writePart(temporary.file("shard-1"), lines, 1, 3, compare);
    // Two parts that name their pictures alike (reports of other runs, renamed by
    // hand): each lands under its own entry's name.
    for (const char* shard : {"shard-1", "shard-3"}) {
        // Both parts' first entries now name "same.png" with different bytes. The copy must keep
        // them apart by renaming each file after its entry's place.
        changeFirstEntry(temporary.file(shard),
                         [](QJsonObject& entry) { entry["screenshot"] = "same.png"; });
        writeFile(temporary.file(shard) + "/same.png", std::string("same name in ") + shard);
    }
    std::string error;
    std::optional<MergedReport> merged =
        merge({temporary.file("shard-3"), temporary.file("shard-1")}, error);
    ASSERT_TRUE(merged) << error;
    ASSERT_EQ(merged->results.size(), 7u);
    for (size_t i = 0; i < merged->results.size(); ++i)
        EXPECT_EQ(merged->results[i].entry.description,
                  "entry " + std::to_string(merged->scope.positionOf(i) + 1));
    // Result 4 is entry 8, because entries 5 to 7 belong to the missing shard 2.
    EXPECT_EQ(merged->results[4].entry.description,
              "entry 8");  // entries 5 to 7 are missing
    ASSERT_EQ(merged->scope.missing.size(), 1u);
    EXPECT_EQ(merged->scope.missing[0].shard, 2u);

    // The folder's names are taken before the copy, to prove that nothing beside "all" is written.
    const std::vector<std::string> around = namesIn(temporary.path());
    const std::optional<ReportFolder> out = ReportFolder::open(temporary.file("all"), error);
    ASSERT_TRUE(out) << error;
    // An empty list of messages means that every file was copied. Each file lands under its
    // entry's name, so shard 1's same.png becomes entry-001.png.
    EXPECT_TRUE(copyPartFiles(*merged, *out).empty());
    std::vector<std::string> expected;
    // 7 entries times three names gives 21 files, sorted to match the order in which namesIn is
    // compared.
    for (const char* name : {"001", "002", "003", "004", "008", "009", "010"})
        for (const char* suffix : {"", "-control", "-diff"})
            expected.push_back(std::string("entry-") + name + suffix + ".png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(temporary.file("all")), expected);
    EXPECT_EQ(readFile(temporary.file("all/entry-001.png")), "same name in shard-1");
    EXPECT_EQ(readFile(temporary.file("all/entry-008.png")), "same name in shard-3");
    EXPECT_EQ(readFile(temporary.file("all/entry-009-diff.png")), "shard 3: entry-009-diff.png");
    // The merged results name the copied files, not the names the parts used.
    EXPECT_EQ(merged->results[0].spoof.screenshot, "entry-001.png");
    EXPECT_EQ(merged->results[4].spoof.screenshot, "entry-008.png");
    std::vector<std::string> now = namesIn(temporary.path());
    now.erase(std::find(now.begin(), now.end(), "all"));
    EXPECT_EQ(now, around);  // nothing beside the merged folder

    // The missing part is said in the summary, the index and the JUnit file, and
    // fails.
    const CheckCounts counts = countResults(merged->results, merged->scope);
    EXPECT_FALSE(counts.allPassed());
    EXPECT_EQ(checkSummary(counts, merged->scope),
              "5 of 10 entries passed, 2 failed, 0 answer the referrer, 3 not "
              "checked (no report "
              "of shard 2 of 3)");
    std::string html;
    // `html` keeps the bytes of the page given to the callback, which is then checked for the
    // missing part and for the anchor of entry 8.
    forEachReportPage(merged->results, merged->scope, [&](const std::string&, const QByteArray& b) {
        html = b.toStdString();
        return false;
    });
    EXPECT_NE(html.find("no report was given of shard 2 of 3 (entries 5 to 7)"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"chip failed\">3 not "
                        "checked</span><span>of 10 entries"),
              std::string::npos);
    EXPECT_NE(html.find("id=\"entry-008\""), std::string::npos);
    // The missing shard adds one failing test case after the entries. That makes tests 8 (7 + 1)
    // and failures 3 (2 + 1).
    QXmlStreamReader xml(junitXml(merged->results, merged->scope));
    std::vector<std::string> cases;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            if (xml.name() == u"testsuite") {
                EXPECT_EQ(xml.attributes().value("tests"), u"8");
                EXPECT_EQ(xml.attributes().value("failures"), u"3");
            }
            if (xml.name() == u"testcase")
                cases.push_back(xml.attributes().value("name").toString().toStdString());
        }
    EXPECT_EQ(cases.back(), "shard 2 of 3");
}

// Each case builds a/ and b/ in a fresh folder and expects the merge to be refused with the given
// part of the message.
TEST(MergeReports, ReportsThatAreNotPartsOfOneCheckAreRefused) {
    const std::vector<SpoofLine> lines = listOf(10);
    // The default retries is 0, so one part with 1 disagrees with the other.
    CheckOptions retried;
    retried.retries = 1;
    CheckOptions compared;
    compared.compare = true;
    compared.expect = CheckOptions::Expect::Same;
    const struct {
        const char* name;
        std::function<void(const TempFolder&)> make;  // makes a/ and b/
        std::string error;
    } cases[] = {
        {"a folder that is no report",
         [&](const TempFolder& t) {
             writePart(t.file("a"), lines, 1, 2);
             // b is an empty folder, with neither check.json nor report.json.
             ASSERT_EQ(::mkdir(t.file("b").c_str(), 0700), 0);
         },
         "/b is not a report of quillo check to join: it has no check.json"},
        {"a report without check.json",
         [&](const TempFolder& t) {
             writePart(t.file("a"), lines, 1, 2);
             writePart(t.file("b"), lines, 2, 2);
             ::unlink(t.file("b/check.json").c_str());
         },
         "it has no check.json"},
        {"a report without report.json",
         [&](const TempFolder& t) {
             writePart(t.file("a"), lines, 1, 2);
             writePart(t.file("b"), lines, 2, 2);
             ::unlink(t.file("b/report.json").c_str());
         },
         "it has no report.json"},
        {"check.json a link",
         [&](const TempFolder& t) {
             writePart(t.file("a"), lines, 1, 2);
             writePart(t.file("b"), lines, 2, 2);
             ::rename(t.file("b/check.json").c_str(), t.file("elsewhere.json").c_str());
             // check.json is moved outside the report and linked back into place; the merge must
             // refuse the link rather than follow it.
             ASSERT_EQ(::symlink(t.file("elsewhere.json").c_str(), t.file("b/check.json").c_str()),
                       0);
         },
         "check.json: it is a symbolic link"},
        {"a file, not a folder",
         [&](const TempFolder& t) {
             writePart(t.file("a"), lines, 1, 2);
             writeFile(t.file("b"), "x");
         },
         "/b (Not a directory)"},
        {"lists of other sizes",
         [&](const TempFolder& t) {
             writePart(t.file("a"), lines, 1, 2);
             // The sizes differ, so the list digests are not even compared for equality of length.
             writePart(t.file("b"), listOf(12), 2, 2);
         },
         "are reports of different lists, of 10 entries and of 12"},
        {"lists of other entries",
         [&](const TempFolder& t) {
             writePart(t.file("a"), lines, 1, 2);
             // Same size, but other descriptions, so only the digest tells the lists apart.
             writePart(t.file("b"), listOf(10, "other "), 2, 2);
         },
         "are reports of different lists (of as many entries, but not the same)"},
        {"other splits",
         [&](const TempFolder& t) {
             writePart(t.file("a"), lines, 1, 2);
             // Shard 2 of 2 and shard 2 of 3 cover different entries, so they cannot be joined.
             writePart(t.file("b"), lines, 2, 3);
         },
         "are reports of different splits (the list split in 2 parts, and the "
         "list split in 3 "
         "parts)"},
        {"other retries",
         [&](const TempFolder& t) {
             writePart(t.file("a"), lines, 1, 2);
             // The message names the folder and its options, here the default of 0 retries for a.
             writePart(t.file("b"), lines, 2, 2, retried);
         },
         "/a with --retries 0, "},
        {"compared or not",
         [&](const TempFolder& t) {
             writePart(t.file("a"), lines, 1, 2, compared);
             writePart(t.file("b"), lines, 2, 2);
         },
         "/a with --compare, "},
        {"a part twice",
         [&](const TempFolder& t) {
             // Both are shard 2 of 2, and the message names the folders that hold it.
             writePart(t.file("a"), lines, 2, 2);
             writePart(t.file("b"), lines, 2, 2);
         },
         "shard 2 of 2 is given twice, in "},
        {"one folder twice",
         [&](const TempFolder& t) {
             writePart(t.file("a"), lines, 2, 2);
             // b is a link to a. It must be recognised as the same folder, not as a second copy of
             // shard 2.
             ASSERT_EQ(::symlink(t.file("a").c_str(), t.file("b").c_str()), 0);
         },
         "are the same report folder, given twice"},
        {"entries that are not its part's",
         [&](const TempFolder& t) {
             writePart(t.file("a"), lines, 1, 2);
             writePart(t.file("b"), lines, 2, 2);
             // Shard 2 of 10 entries split in 2 starts at entry 6, so a first entry numbered 1
             // contradicts check.json.
             changeFirstEntry(t.file("b"), [](QJsonObject& entry) { entry["number"] = 1; });
         },
         "entry 1 of its report.json is number 1, where its check.json has 6"},
        {"fewer entries than its part's",
         [&](const TempFolder& t) {
             writePart(t.file("a"), lines, 1, 2);
             // Shard 2 holds entries 6 to 10; dropping the last result leaves 4 where check.json
             // names 5.
             const ReportScope second = scopeOf(lines, 2, 2);
             std::vector<CheckResult> results = resultsOf(lines, second);
             results.pop_back();
             writePart(t.file("b"), results, second);
         },
         "its report.json holds 4 entries, and its check.json names 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temporary;
        c.make(temporary);
        std::string error;
        EXPECT_FALSE(merge({temporary.file("a"), temporary.file("b")}, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// What a report names is read from its own folder only: a name that is not a
// plain one, a link or what is not a regular file in its place makes it no
// report to join; a file that is missing is left out, and said.
TEST(MergeReports, AReportsFilesAreItsOwnOrItIsRefused) {
    // One part of 4 entries holds the whole list, so no part is missing and only its files are in
    // question.
    const std::vector<SpoofLine> lines = listOf(4);
    const struct {
        const char* name;
        std::function<void(const std::string& part, const std::string& outside)> make;
        std::string error;
    } cases[] = {
        {"a name up",
         [](const std::string& part, const std::string&) {
             // A name that leads up out of the report folder.
             changeFirstEntry(part, [](QJsonObject& e) { e["screenshot"] = "../x.png"; });
         },
         "\"screenshot\" is not the name of a .png file of the report's own "
         "folder (../x.png)"},
        {"a path",
         [](const std::string& part, const std::string&) {
             // An absolute path is refused just as a relative one that leaves the folder is.
             changeFirstEntry(part, [](QJsonObject& e) { e["screenshot"] = "/etc/passwd"; });
         },
         "(/etc/passwd)"},
        {"a link",
         [](const std::string& part, const std::string& outside) {
             // The picture is swapped for a link to a file outside the report.
             writeFile(outside + "/secret.png", "not the report's");
             ::unlink((part + "/entry-001.png").c_str());
             ASSERT_EQ(
                 ::symlink((outside + "/secret.png").c_str(), (part + "/entry-001.png").c_str()),
                 0);
         },
         "entry-001.png: it is a symbolic link, and a report's files are its "
         "own"},
        {"a FIFO",
         [](const std::string& part, const std::string&) {
             ::unlink((part + "/entry-001.png").c_str());
             // A FIFO in place of a picture; opening it for reading would wait with no writer, and
             // it is refused as not a regular file.
             ASSERT_EQ(::mkfifo((part + "/entry-001.png").c_str(), 0600), 0);
         },
         "entry-001.png: it is not a regular file"},
        {"a folder",
         [](const std::string& part, const std::string&) {
             ::unlink((part + "/entry-001.png").c_str());
             ASSERT_EQ(::mkdir((part + "/entry-001.png").c_str(), 0700), 0);
         },
         "entry-001.png: it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temporary;
        writePart(temporary.file("part"), lines, 1, 1);
        ASSERT_EQ(::mkdir(temporary.file("outside").c_str(), 0700), 0);
        c.make(temporary.file("part"), temporary.file("outside"));
        std::string error;
        EXPECT_FALSE(merge({temporary.file("part")}, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Every refusal of a file starts with the part's folder and the same phrase, so the user
        // knows which report was rejected.
        EXPECT_EQ(error.find(temporary.file("part") + " is not a report of quillo check to join: "),
                  0u)
            << error;
    }

    // A picture that is simply absent does not refuse the report. The merge succeeds, and only the
    // copy reports the missing file.
    TempFolder temporary;
    writePart(temporary.file("part"), lines, 1, 1);
    ASSERT_EQ(::unlink(temporary.file("part/entry-002.png").c_str()), 0);
    std::string error;
    std::optional<MergedReport> merged = merge({temporary.file("part")}, error);
    ASSERT_TRUE(merged) << error;
    const std::optional<ReportFolder> out = ReportFolder::open(temporary.file("all"), error);
    ASSERT_TRUE(out) << error;
    // The copy's one message is also stored as the entry's screenshotError, and its screenshot
    // name is cleared. The other three pictures are still copied.
    const std::vector<std::string> messages = copyPartFiles(*merged, *out);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "cannot copy " + temporary.file("part/entry-002.png") +
                               " (No such file or directory)");
    EXPECT_EQ(merged->results[1].spoof.screenshot, "");
    EXPECT_EQ(merged->results[1].screenshotError, messages[0]);
    EXPECT_EQ(namesIn(temporary.file("all")),
              (std::vector<std::string>{"entry-001.png", "entry-003.png", "entry-004.png"}));
}

}  // namespace
}  // namespace quillo::test

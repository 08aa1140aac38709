// The parts of `quillo check` that need no helper: its options, the entries it picks, the
// verdict on a result, and the report written from given results.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "commands/check_comparison.h"
#include "commands/check_entries.h"
#include "commands/check_options.h"
#include "commands/check_progress.h"
#include "commands/check_report.h"
#include "commands/check_summary.h"
#include "commands/check_verdict.h"
#include "commands/journey_parameters.h"
#include "commands/junit_report.h"
#include "commands/machine_jobs.h"
#include "commands/report_html.h"
#include "commands/report_json.h"
#include "commands/report_spool.h"

namespace quillo::test {
namespace {

using namespace quillo::commands;

struct OptionsCase {
    std::vector<std::string> words;
    std::string error;  // part of the message; empty: accepted
};

// Every case must be refused, and only a piece of the message is matched. This lets one case pin a
// message's opening while others pin only the "not X" ending, which quotes the bad word back. The
// first --jobs case stops at "to " because the upper bound comes from the machine's job limits,
// and the CheckJobs test below caps those at 32, so 33 is refused on any machine.
TEST(CheckOptions, BadWordsAreRefusedWithAMessage) {
    const std::vector<OptionsCase> cases = {
        {{"--jobs", "0"}, "--jobs takes a whole number from 1 to "},
        {{"--jobs", "33"}, "not 33"},  // more than any machine is given
        {{"--jobs", "1.5"}, "not 1.5"},
        {{"--jobs=-1"}, "not -1"},
        {{"--timeout", "0.5"}, "--timeout takes a number of seconds from 1 to 3600"},
        {{"--timeout", "1e3"}, "not 1e3"},
        {{"--timeout", "inf"}, "not inf"},
        {{"--timeout", "3601"}, "not 3601"},
        {{"--timeout"}, "--timeout needs a value"},
        {{"--file", ""}, "--file needs a value"},
        {{"--report="}, "--report needs a value"},
        {{"--entries", "a"}, "unknown option --entries; did you mean --entry?"},
        {{"spoofs.txt"}, "unexpected argument spoofs.txt"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--retries", "11"}, "--retries takes a whole number from 0 to 10, not 11"},
        {{"--retries", "-1"}, "not -1"},
        {{"--expect-difference"}, "need --compare"},
        {{"--compare", "--expect-same", "--expect-difference"}, "cannot both be given"},
        {{"--compare=yes"}, "--compare takes no value"},
        {{"--junit"}, "--junit needs a value"},
        {{"--settle", "61"}, "--settle takes a number of seconds from 0 to 60, not 61"},
        {{"--settle", "-1"}, "not -1"},
        {{"--expect-status", "4x"}, "--expect-status takes codes or classes"},
        {{"--expect-status", "600"}, "not 600"},
        {{"--expect-status", "403,"}, "not 403,"},
        {{"--expect-status", "99"}, "not 99"},
        {{"--expect-params-kept=yes"}, "--expect-params-kept takes no value"},
    };
    // The front word is streamed on the first check so a failure names its case. The whole message
    // is streamed on the second so a mismatch shows what was actually said. A fresh error string
    // per case keeps one case's message from satisfying the next.
    for (const OptionsCase& c : cases) {
        std::string error;
        EXPECT_FALSE(readCheckOptions(c.words, error)) << c.words.front();
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(CheckOptions, GoodWordsAreRead) {
    std::string error;
    // An empty word list yields every default. Later checks dereference `defaults` and similar
    // results without re-asserting, relying on this ASSERT and on the ones after each read.
    const auto defaults = readCheckOptions({}, error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_EQ(defaults->file, "spoofs.txt");
    EXPECT_EQ(defaults->jobs, jobLimitsFor(thisMachine()).defaultJobs);
    EXPECT_EQ(defaults->loadWait, std::chrono::seconds(30));
    EXPECT_TRUE(defaults->entries.empty());
    EXPECT_EQ(defaults->reportFolder, "");

    // Both "--name=value" and "--name value" forms are read, and repeated --entry words add up in
    // order. An empty --entry is kept as "", while an empty --file is refused above. "--entry=a=b"
    // splits only at the first '=', giving "a=b". A --timeout of 2.5 becomes 2500 ms, so
    // fractional seconds pass as long as they are 1 or more.
    const auto given =
        readCheckOptions({"--file=list.txt", "--entry", "Shop", "--entry", "", "--entry=a=b",
                          "--report", "out", "--timeout", "2.5", "--jobs=8"},
                         error);
    ASSERT_TRUE(given) << error;
    EXPECT_EQ(given->file, "list.txt");
    EXPECT_EQ(given->entries, (std::vector<std::string>{"Shop", "", "a=b"}));
    EXPECT_EQ(given->reportFolder, "out");
    EXPECT_EQ(given->loadWait, std::chrono::milliseconds(2500));
    EXPECT_EQ(given->jobs, 8);
    // --help is accepted next to other options and only sets the help flag. The result is
    // dereferenced without a check, so this read must succeed.
    EXPECT_TRUE(readCheckOptions({"--report", "x", "--help"}, error)->help);
    EXPECT_EQ(defaults->retries, 0);
    EXPECT_FALSE(defaults->compare);
    // These are the options a CI run would use: comparison with an expectation, retries in the 0
    // to 10 range, and a JUnit file path.
    const auto ci = readCheckOptions(
        {"--compare", "--expect-same", "--retries=3", "--junit", "results.xml"}, error);
    ASSERT_TRUE(ci) << error;
    EXPECT_TRUE(ci->compare);
    EXPECT_EQ(ci->expect, CheckOptions::Expect::Same);
    EXPECT_EQ(ci->retries, 3);
    EXPECT_EQ(ci->junitFile, "results.xml");

    EXPECT_EQ(defaults->settle, std::chrono::seconds(1));
    EXPECT_TRUE(defaults->expectStatus.empty());
    EXPECT_FALSE(defaults->expectParamsKept);
    // --settle takes 0, the bottom of its 0 to 60 range. --expect-status mixes single codes and
    // classes. A code becomes a range with equal ends (403 gives 403..403), and a class such as
    // "2xx" becomes 200..299.
    const auto journey = readCheckOptions(
        {"--settle", "0", "--expect-status", "403,2xx,301", "--expect-params-kept"}, error);
    ASSERT_TRUE(journey) << error;
    EXPECT_EQ(journey->settle, std::chrono::milliseconds(0));
    ASSERT_EQ(journey->expectStatus.size(), 3u);
    EXPECT_EQ(journey->expectStatus[0].low, 403u);
    EXPECT_EQ(journey->expectStatus[0].high, 403u);
    EXPECT_EQ(journey->expectStatus[1].low, 200u);
    EXPECT_EQ(journey->expectStatus[1].high, 299u);
    EXPECT_EQ(journey->expectStatus[2].low, 301u);
    EXPECT_TRUE(journey->expectParamsKept);
    // A fractional --settle is kept to the millisecond: 0.5 becomes 500 ms.
    EXPECT_EQ(readCheckOptions({"--settle", "0.5"}, error)->settle, std::chrono::milliseconds(500));
}

// Only the prefix and the total length are pinned. Any time stamp of the sample name's fixed width
// passes, and its digits are not checked.
TEST(CheckOptions, TheDefaultReportFolderIsNamedByTheTime) {
    const std::string name = defaultReportFolder();
    EXPECT_EQ(name.rfind("quillo-check-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("quillo-check-20260101-120000").size()) << name;
}

// These are three lines in description, target, referrer order. Two share the description "Shop",
// so a pick can return more than one entry and its order can be seen.
std::vector<SpoofLine> lines() {
    return {{"Shop", "a.example", "r1"}, {"News", "b.example", "r2"}, {"Shop", "c.example", "r3"}};
}

// An empty pick list keeps every line. A named description keeps each line carrying it.
TEST(CheckEntries, EntriesArePickedByDescriptionInFileOrder) {
    std::string error;
    EXPECT_EQ(pickEntries(lines(), {}, error)->size(), 3u);
    const auto shops = pickEntries(lines(), {"Shop"}, error);
    ASSERT_TRUE(shops);
    ASSERT_EQ(shops->size(), 2u);  // both entries of that description
    EXPECT_EQ((*shops)[1].target, "c.example");
    // Repeating a description in the request does not repeat entries, and the request's order is
    // ignored. "News" is asked first, yet the first "Shop" line (a.example) comes first because it
    // is first in the file.
    const auto both = pickEntries(lines(), {"News", "Shop", "News"}, error);
    ASSERT_TRUE(both);
    ASSERT_EQ(both->size(), 3u);  // once each, in the file's order
    EXPECT_EQ((*both)[0].target, "a.example");
    // Matching is case-sensitive, and one unmatched description fails the whole pick even though
    // "Shop" matched.
    EXPECT_FALSE(pickEntries(lines(), {"Shop", "shop"}, error));  // descriptions are exact
}

// A description no entry has is refused with the descriptions it most likely meant, shown as a
// terminal cannot act on them, or with the way to list them.
TEST(CheckEntries, ADescriptionNoEntryHasNamesTheNearest) {
    // This adds a description that starts with control bytes. When it is offered as the nearest
    // match, it must reach the message with those bytes shown as '?', the same as the given word.
    std::vector<SpoofLine> all = lines();
    all.push_back({"\x1b]0;owned\x07Shop", "d.example", "r4"});
    // A case-only difference and a swapped pair of letters both find their nearest description.
    // "Basket" finds none close enough and gets the hint to use --list instead.
    const std::pair<std::string, std::string> cases[] = {
        {"shop", "no entry is described as \"shop\"; did you mean \"Shop\"?"},
        {"Nwes", "no entry is described as \"Nwes\"; did you mean \"News\"?"},
        {"Basket", "no entry is described as \"Basket\" (--list prints the descriptions)"},
        {"\x1b]0;owned\x07shop",
         "no entry is described as \"?]0;owned?shop\"; did you mean \"?]0;owned?Shop\"?"},
    };
    // The whole message is compared, so the quoting, the suggestion and the hint's wording are all
    // fixed.
    for (const auto& [given, message] : cases) {
        std::string error;
        EXPECT_FALSE(pickEntries(all, {given}, error)) << given;
        EXPECT_EQ(error, message);
    }
}

TEST(CheckEntries, EachEntryIsBuiltAsTheSpoofButtonBuildsIt) {
    const CheckEntry plain =
        prepareCheckEntry({"d", "shop.example/ä?x=1", "https://r.example/ä?q=1"});
    EXPECT_EQ(plain.target, "http://shop.example/%C3%A4?x=1");
    EXPECT_EQ(plain.referrer, "https://r.example/%C3%A4");
    EXPECT_EQ(plain.refusal, "");
    EXPECT_NE(prepareCheckEntry({"d", "a.example", "https://r/\nX: y"}).refusal.find("line break"),
              std::string::npos);
    EXPECT_NE(prepareCheckEntry({"d", "", "https://r/"}).refusal, "");
}

// The file is read with the default line ends. Here CR LF ends each line. A line carrying one ';'
// puts everything after it into the referrer and leaves the target empty.
TEST(CheckEntries, TheFileIsReadAsTheMainWindowReadsItAndNeverWritten) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("list.txt").toStdString();
    // The leading and trailing blanks of the first line are trimmed. The empty CR LF line is
    // skipped. The "Gone" line after byte 26 is never read, which leaves two entries.
    const std::string bytes =
        "  Shop;a.example;r1  \r\n\r\nNews;b.example\r\x1a"
        "Gone;x;y\r\n";
    // The file is written in binary mode so the CR bytes reach it exactly as given.
    std::ofstream(path, std::ios::binary) << bytes;
    // stat is taken before and after reading. The same inode shows the file was not replaced
    // through a rename, and the same nanosecond modification time shows it was not rewritten in
    // place.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::string error;
    const auto read = readCheckFile(path, error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->size(), 2u);  // trimmed, blank line skipped, nothing after byte 26
    EXPECT_EQ((*read)[0].referrer, "r1");
    EXPECT_EQ((*read)[1].target, "");  // one ';': the rest is the referrer
    EXPECT_EQ((*read)[1].referrer, "b.example");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // A file of only line ends and blanks is refused as holding no entry. A path with no file
    // behind it gets its own message, so the two failures can be told apart.
    std::ofstream(folder.filePath("empty.txt").toStdString()) << "\r\n  \r\n";
    EXPECT_FALSE(readCheckFile(folder.filePath("empty.txt").toStdString(), error));
    EXPECT_NE(error.find("holds no entry"), std::string::npos);
    EXPECT_FALSE(readCheckFile(folder.filePath("missing.txt").toStdString(), error));
    EXPECT_NE(error.find("there is no spoof file"), std::string::npos);
}

// A target no browser could load is refused before any load, saying which part is wrong (with
// GLib's words, which name the part's text in any language).
TEST(CheckEntries, ATargetThatIsNoWebAddressIsRefusedSayingWhichPartIsWrong) {
    // This is the offending character between the typographic quotation marks the host refusal
    // uses to show it.
    const std::string quoted = "\xE2\x80\x98|\xE2\x80\x99";
    // Each listed piece must appear somewhere in the refusal. An empty list means the target must
    // load. The pieces show the message naming the part (host, port, path, query) and quoting the
    // bad text.
    const struct {
        std::string target;
        std::vector<std::string> refusal;  // parts of it; none: loaded
    } cases[] = {
        {"http://[::1", {"The target address is malformed in its host: ", "[::1"}},
        {"http://[::1]:8080/", {}},
        {"http://127.0.0.1:99999/", {"The target address is malformed in its port: ", "99999"}},
        {"http://a.example:port/", {"malformed in its port: ", "port"}},
        {"http://a.example/%zz", {"malformed in its path: "}},
        {"http://a.example/?q=%", {"malformed in its query: "}},
        {"http://a b.example/", {"malformed in its host: no host name holds a space"}},
        {"http://a|b.example/", {"malformed in its host: no host name holds " + quoted}},
        {"http://a%25b.example/", {"no host name holds \xE2\x80\x98%\xE2\x80\x99"}},
        {"http://a%09b.example/", {"no host name holds a control character"}},
        {"ftp://a.example/",
         {"Only http and https addresses are checked, and the target's scheme is ftp"}},
        {"file:///etc/passwd", {"scheme is file"}},
        {"https://", {"The target address has no host"}},
        {"a.example/a b?x=%41", {}},  // a space in the path is sent encoded
        {"HTTPS://A.example/", {}},
    };
    // The referrer is fixed at a valid address, so only the target decides each case. The first
    // check catches a refusal that should not exist, or a missing one. The loop then checks each
    // expected piece. In the cases, the port 99999 is past the 16-bit range, "%25" is a
    // percent-encoded '%' in a host, and "%09" is an encoded tab, so each is refused by what it
    // decodes to.
    for (const auto& c : cases) {
        const std::string refusal = prepareCheckEntry({"d", c.target, "https://r/"}).refusal;
        EXPECT_EQ(refusal.empty(), c.refusal.empty()) << c.target << ": " << refusal;
        for (const std::string& part : c.refusal)
            EXPECT_NE(refusal.find(part), std::string::npos) << c.target << ": " << refusal;
    }
}

// A list for --file is a shell's text file: LF, CR LF and CR each end a line, and the entries
// are the same whichever it uses. spoofs.txt keeps the main window's rule, where LF ends none.
TEST(CheckEntries, AListGivenWithFileEndsItsLinesInLfCrLfOrCr) {
    // The temporary folder and its list are removed when the test ends.
    QTemporaryDir folder;
    // Each call overwrites the same file (trunc) and reads it with the given line-end rule. It
    // joins each entry's three fields with '|' so one comparison sees every field and every split.
    // A failed read returns an empty vector.
    const auto readList = [&](const std::string& bytes, LineEnds ends) {
        const std::string path = folder.filePath("list.txt").toStdString();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        std::string error;
        std::vector<std::string> entries;
        if (const auto read = readCheckFile(path, error, ends))
            for (const SpoofLine& line : *read)
                entries.push_back(line.description + "|" + line.target + "|" + line.referrer);
        return entries;
    };
    // The second line's trailing ';' gives an empty referrer, and the blank line in the lists adds
    // no entry.
    const std::vector<std::string> expected = {"a|http://x/1|http://r/", "b|http://x/2|",
                                               "c|http://x/3|http://r/?q"};
    // The same three entries are spelled with each line-end style, including a last line with no
    // end. In "LF CR" the two bytes are two ends with an empty line between them, which is
    // skipped.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"LF", "a;http://x/1;http://r/\nb;http://x/2;\n\nc;http://x/3;http://r/?q\n"},
        {"CR LF", "a;http://x/1;http://r/\r\nb;http://x/2;\r\n\r\nc;http://x/3;http://r/?q\r\n"},
        {"CR", "a;http://x/1;http://r/\rb;http://x/2;\r\rc;http://x/3;http://r/?q"},
        {"mixed, no end at the end",
         "a;http://x/1;http://r/\r\nb;http://x/2;\rc;http://x/3;http://r/?q"},
        {"LF CR is two ends",
         "a;http://x/1;http://r/\n\rb;http://x/2;\n\rc;http://x/3;http://r/?q"},
    };
    // With LineEnds::Any every spelling must yield exactly the same entries.
    for (const auto& c : cases) EXPECT_EQ(readList(c.bytes, LineEnds::Any), expected) << c.name;
    EXPECT_EQ(readList(cases[0].bytes, LineEnds::SpoofFile),
              std::vector<std::string>{
                  "a|http://x/1|http://r/\nb;http://x/2;\n\nc;http://x/3;http://r/?q"});

    std::string error;
    // Without --file, the default spoofs.txt is read by the main window's rule. Naming a file with
    // --file switches to Any, even when it is the same name, so the rule follows whether the
    // option was given and not the file's name.
    EXPECT_EQ(readCheckOptions({}, error)->fileLineEnds, LineEnds::SpoofFile);
    EXPECT_EQ(readCheckOptions({"--file", "spoofs.txt"}, error)->fileLineEnds, LineEnds::Any);
}

// This builds a record of a load that reached a page. The final address and document referrer text
// are fixed, and the status and referrer match are given. A nullopt match stands for a page whose
// referrer could not be judged.
SpoofRecord landed(unsigned status, std::optional<bool> referrerMatches) {
    SpoofRecord record;
    record.status = status;
    record.finalAddress = "http://127.0.0.1/";
    record.documentReferrer = "as read";
    record.referrerMatches = referrerMatches;
    return record;
}

TEST(CheckVerdict, AnEntryPassesWhenItLandedBelow400WithItsReferrer) {
    // Each failing record starts from a passing one and changes one field, so each case shows
    // which field alone yields which reason.
    SpoofRecord failedLoad = landed(200, true);
    failedLoad.error = "Could not connect";
    SpoofRecord timedOut = landed(200, true);
    timedOut.timedOut = true;
    SpoofRecord noStatus = landed(200, true);
    noStatus.status.reset();
    // `sent` is the referrer the entry sent. `failure` is the exact reason expected from
    // checkFailure.
    const struct {
        const char* name;
        SpoofRecord record;
        std::string sent;
        std::string failure;  // empty: passed
    } cases[] = {
        {"named", landed(200, true), "https://r.example/a", ""},
        {"redirected 399", landed(399, true), "https://r.example/a", ""},
        {"404", landed(404, true), "https://r.example/a", "status 404"},
        {"load error", failedLoad, "https://r.example/", "Could not connect"},
        {"timed out", timedOut, "https://r.example/", "the load did not end in time"},
        {"no status", noStatus, "https://r.example/", "no answer from a server"},
        {"not named", landed(200, false), "https://r.example/",
         "document.referrer differs from the header"},
        {"not known", landed(200, std::nullopt), "https://r.example/",
         "document.referrer differs from the header"},
        // Only a web address has to be named by the page.
        {"words", landed(200, false), "just-text", ""},
        {"no referrer", landed(200, false), "", ""},
        {"another scheme", landed(200, false), "android-app://com.example/", ""},
    };
    // Default options carry no --expect-status, so the status rule is the plain one: 399 passes
    // and 404 fails, putting the line at 400. An unknown match fails like a false one. A referrer
    // that is no http or https address (plain words, nothing at all, or an android-app: address)
    // passes even though the page did not name it.
    for (const auto& c : cases)
        EXPECT_EQ(checkFailure(c.record, c.sent, CheckOptions{}), c.failure) << c.name;
    // failedRecord builds a record that carries only the given error as its reason.
    EXPECT_EQ(failedRecord("Could not start").error, "Could not start");
}

// These two results put markup, quotes and '&' into every text that reaches a report: description,
// target, failure, title, hop referer, Sec-Fetch-Site and the comparison's lines. Each writer's
// escaping can then be checked. The second result is an entry refused before loading; its fourth
// entry field holds the refusal, and its record comes from failedRecord, so its page fields are
// unknown.
std::vector<CheckResult> hostileEntries() {
    CheckResult shown;
    shown.entry = {"<script>alert(1)</script> & co", "http://a/?x=\"1\"", "https://r/", ""};
    shown.spoof.record = landed(200, false);
    shown.spoof.screenshot = "entry-001.png";
    shown.failure = "document.referrer <differs>";
    shown.spoof.record.documentReferrer = "https://other/";
    shown.spoof.record.title = "<img src=x onerror=alert(2)>";
    shown.spoof.record.hops.push_back({"GET",
                                       "http://a/?x=\"1\"",
                                       "https://r/<b>",
                                       200u,
                                       {},
                                       false,
                                       "cross-<site>",
                                       HopKind::Target,
                                       {},
                                       {}});
    shown.comparison =
        Comparison{true, {"title: \"<i>\" with the referrer"}, {"+ <u>new</u>"}, 0.5, {}};
    CheckResult refused;
    refused.entry = {"bad", "a.example", "", "The referrer holds a line break"};
    refused.spoof.record = failedRecord("The referrer holds a line break");
    return {shown, refused};
}

// A picture of the view's size, white, with a black block of `blockPixels` pixels in its corner.
QByteArray pictureWithBlock(int blockPixels) {
    // The picture is 1024 by 768, the same size the comparison's diff picture is checked to have.
    QImage image(1024, 768, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Pixels are blackened row by row from the top-left, so a multiple of 1024 fills whole rows.
    // 1024 * 7 fills 7 rows, 7168 of 786432 pixels, about 0.91%. 1024 * 20 fills 20 rows, 20480
    // pixels, about 2.6%.
    for (int i = 0; i < blockPixels; ++i) image.setPixel(i % 1024, i / 1024, qRgb(0, 0, 0));
    // The picture is encoded as PNG into memory, the form compareLoads takes its pictures in.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// What makes a page answer the referrer, and what is noise it makes on its own.
TEST(CheckComparison, ItAnswersWhenWhatAVisitorGetsDiffers) {
    // The base carries a time and counts in its title and text, plus runs of blanks. This lets the
    // cases show that digits and spacing alone are not a difference. It also has one cookie and
    // one hop so those can be changed.
    SpoofRecord base = landed(200, true);
    base.title = "News at 12:01";
    base.visibleText = "Headline\nUpdated 12:01:33, 1,234 readers\n  Story   text";
    base.cookieNames = std::vector<std::string>{"session"};
    base.hops.push_back(
        {"GET", "http://127.0.0.1/a", "https://r/", 200u, {}, false, {}, HopKind::Target, {}, {}});
    const QByteArray white = pictureWithBlock(0);
    // Each case copies the base and applies one change, so exactly one thing differs from the load
    // without the referrer.
    const auto with = [&](auto change) {
        SpoofRecord record = base;
        change(record);
        return record;
    };
    // Only digits and blanks change in "digits and blanks only", so it must not answer. The 7-row
    // block stays under the 1% share while the 20-row block passes it. Every other case changes
    // one visible property: words, title, a cookie name, the status, the final address or a hop's
    // status.
    const struct {
        const char* name;
        SpoofRecord spoof;
        QByteArray picture;
        bool answers;
    } cases[] = {
        {"identical", base, white, false},
        {"digits and blanks only", with([](SpoofRecord& r) {
             r.title = "News at 12:02";
             r.visibleText = "Headline\nUpdated 12:02:07, 1,240 readers\nStory text";
         }),
         white, false},
        {"a few pixels", base, pictureWithBlock(1024 * 7), false},  // under 1%
        {"a block of pixels", base, pictureWithBlock(1024 * 20), true},
        {"other words", with([](SpoofRecord& r) { r.visibleText = "Headline\nSubscribe"; }), white,
         true},
        {"title", with([](SpoofRecord& r) { r.title = "Subscribe"; }), white, true},
        {"cookie", with([](SpoofRecord& r) { r.cookieNames->push_back("from"); }), white, true},
        {"status", with([](SpoofRecord& r) { r.status = 403; }), white, true},
        {"final address", with([](SpoofRecord& r) { r.finalAddress = "http://127.0.0.1/b"; }),
         white, true},
        {"hop status", with([](SpoofRecord& r) { r.hops[0].status = 302; }), white, true},
    };
    // Each comparison must answer exactly when it lists differences. It must carry a pixel share
    // because both pictures were given. It must always produce a full-size diff PNG, identical
    // pictures included.
    for (const auto& c : cases) {
        const Comparison comparison = compareLoads(c.spoof, c.picture, base, white);
        EXPECT_EQ(comparison.answers, c.answers) << c.name;
        EXPECT_EQ(comparison.answers, !comparison.differences.empty()) << c.name;
        ASSERT_TRUE(comparison.pixelShare) << c.name;
        const QImage diff = QImage::fromData(comparison.diffPng, "PNG");
        EXPECT_EQ(diff.size(), QSize(1024, 768)) << c.name;
    }
    // Text lines are normalised before diffing. "Updated 12:01:33, 1,234 readers" becomes "Updated
    // #:#:#, #,# readers" because each digit run turns into one '#'. "  Story   text" becomes
    // "Story text". The common "Headline" line is not listed, and removed lines come before the
    // added one.
    const Comparison words = compareLoads(cases[4].spoof, white, base, white);
    EXPECT_EQ(words.textDiff, (std::vector<std::string>{"- Updated #:#:#, #,# readers",
                                                        "- Story text", "+ Subscribe"}));
    // A load without a picture is compared without one.
    EXPECT_FALSE(compareLoads(base, {}, base, white).pixelShare);
}

// The JSON keeps markup as it is, since escaping is the HTML page's job. Hops use the header's
// spelling "referer", while the entry's key is "referrer".
TEST(CheckReport, TheJsonHoldsEveryKeyWithNullWhereUnknown) {
    const QJsonArray entries = QJsonDocument::fromJson(reportJson(hostileEntries())).array();
    ASSERT_EQ(entries.size(), 2);
    const QJsonObject shown = entries[0].toObject();
    EXPECT_EQ(shown["description"].toString(), "<script>alert(1)</script> & co");
    EXPECT_EQ(shown["referrer"].toString(), "https://r/");
    EXPECT_EQ(shown["status"].toInt(), 200);
    EXPECT_EQ(shown["document_referrer"].toString(), "https://other/");
    EXPECT_FALSE(shown["referrer_matches"].toBool());
    EXPECT_EQ(shown["screenshot"].toString(), "entry-001.png");
    EXPECT_FALSE(shown["passed"].toBool());
    EXPECT_EQ(shown["failure"].toString(), "document.referrer <differs>");
    EXPECT_EQ(shown["hops"].toArray()[0].toObject()["referer"].toString(), "https://r/<b>");
    EXPECT_TRUE(shown["hops"].toArray()[0].toObject()["referrer_policy"].isNull());
    EXPECT_EQ(shown["hops"].toArray()[0].toObject()["sec_fetch_site"].toString(), "cross-<site>");
    // A const QJsonObject returns an undefined value for a key it lacks, and isNull is false for
    // undefined. So these checks prove every key is present with an explicit null, not merely
    // absent.
    const QJsonObject refused = entries[1].toObject();
    for (const char* key : {"referrer", "final_address", "status", "document_referrer",
                            "referrer_matches", "title", "screenshot"})
        EXPECT_TRUE(refused[key].isNull()) << key;
    EXPECT_EQ(refused["error"].toString(), "The referrer holds a line break");
    // An entry with no hops still carries "hops" as an empty array.
    EXPECT_EQ(refused["hops"].toArray().size(), 0);
}

// None of the raw markup fragments may survive anywhere on the page, and each must appear in its
// escaped form. The screenshot file name is the one text written into an attribute unescaped.
TEST(CheckReport, TheIndexEscapesEveryText) {
    const std::string html = reportHtml(hostileEntries()).toStdString();
    for (const char* raw :
         {"<script>", "<img src=x", "x=\"1\"", "<b>", "& co", "<site>", "<i>", "<u>"})
        EXPECT_EQ(html.find(raw), std::string::npos) << raw;
    for (const char* escaped :
         {"&lt;script&gt;", "&lt;img src=x", "x=&quot;1&quot;", "&amp; co",
          "Sec-Fetch-Site: cross-&lt;site&gt;", "<img src=\"entry-001.png\"",
          "differs from the header", "failed: document.referrer &lt;differs&gt;"})
        EXPECT_NE(html.find(escaped), std::string::npos) << escaped;
}

// The ids of the entries' <details> in `html`, in order ("entry-001"), each checked to open with
// its row: a <summary> whose chip says its verdict.
std::vector<std::string> detailsIds(const std::string& html) {
    // The captures are the details class, the entry id, the chip's class and the chip's text.
    // Requiring all three words to be equal means each row's class, chip style and chip label name
    // the same verdict.
    static const QRegularExpression details(
        "<details class=\"entry (\\w+)\" id=\"(entry-\\d+)\"><summary><span class=\"chip "
        "(\\w+)\">(\\w+)<");
    std::vector<std::string> ids;
    for (const QRegularExpressionMatch& match : details.globalMatch(QString::fromStdString(html))) {
        EXPECT_EQ(match.captured(1), match.captured(3));
        EXPECT_EQ(match.captured(3), match.captured(4));
        ids.push_back(match.captured(2).toStdString());
    }
    // Counting "<details" and "</details>" against the matches ensures that no details block
    // escapes the pattern and that each one is closed.
    EXPECT_EQ(ids.size(), static_cast<size_t>(QString::fromStdString(html).count("<details")));
    EXPECT_EQ(ids.size(), static_cast<size_t>(QString::fromStdString(html).count("</details>")));
    return ids;
}

// The page loads nothing but the report's own files: no script, no style or font from anywhere,
// every link and picture a file of the folder.
void expectOnlyItsOwnFiles(const std::string& html) {
    // Any of these would load something: a script, a stylesheet, a frame, an import, a CSS url()
    // or a responsive image set.
    for (const char* loads : {"<script", "<link", "<iframe", "@import", "url(", "srcset"})
        EXPECT_EQ(html.find(loads), std::string::npos) << loads;
    // Every src or href must be a bare file name from the report folder: an entry's picture,
    // control picture, diff picture or HAR archive, or one of the index pages.
    static const QRegularExpression reference("(?:src|href)=\"([^\"]*)\"");
    static const QRegularExpression ownFile(
        "^(?:entry-\\d+(?:-control|-diff)?\\.(?:png|har)|index(?:-\\d+)?\\.html)$");
    for (const QRegularExpressionMatch& match : reference.globalMatch(QString::fromStdString(html)))
        EXPECT_TRUE(ownFile.match(match.captured(1)).hasMatch()) << match.captured(1).toStdString();
}

// Each entry is one row that opens onto its details: its pictures, its requests with how each
// was reached, its query parameters and what differs without the referrer.
TEST(CheckReport, EachEntryOpensOntoItsDetails) {
    // The two hostile results are followed by a passed journey. The report must then order the
    // failed ones before it.
    std::vector<CheckResult> results = hostileEntries();
    CheckResult journey;
    // The target's query carries utm_source and gclid. The page settles on an address that keeps
    // only utm_source, reached by a second request.
    journey.entry = {"journey", "http://t.example/?utm_source=a&gclid=1", "https://r.example/", ""};
    journey.spoof.record = landed(200, true);
    journey.spoof.record.finalAddress = "http://t.example/landed?utm_source=a";
    // The second hop is a meta refresh. The 500 and 812 appear on the page as the refresh's delay
    // and the time since the first request, as the "Reached by" line checked below shows.
    journey.spoof.record.hops = {{"GET",
                                  "http://t.example/?utm_source=a&gclid=1",
                                  "https://r.example/",
                                  200u,
                                  {},
                                  false,
                                  "cross-site",
                                  HopKind::Target,
                                  {},
                                  {}},
                                 {"GET",
                                  "http://t.example/landed?utm_source=a",
                                  "http://t.example/",
                                  200u,
                                  {},
                                  false,
                                  "same-origin",
                                  HopKind::MetaRefresh,
                                  500u,
                                  812u}};
    journey.spoof.screenshot = "entry-003.png";
    // With a control load and its picture, a diff picture, a comparison and a HAR archive, every
    // kind of file the details can link to is present.
    journey.control = LoadResult{landed(200, true), {}, "entry-003-control.png", 1, false, {}};
    journey.diffScreenshot = "entry-003-diff.png";
    journey.comparison = Comparison{
        true, {"title: \"A\" with the referrer, \"B\" without"}, {"- B", "+ A"}, 0.25, {}};
    journey.spoof.archive = "entry-003.har";
    // The parameters are derived from the hops: gclid is missing from the second request's
    // address, so it is lost there, while utm_source is kept to the end.
    journey.parameters = journeyParametersOf(journey.spoof.record);
    journey.passed = true;
    results.push_back(journey);
    // judge fills the refused entry's verdict from its refusal text, which is the reason its row
    // and details show below.
    judge(results[1], CheckOptions());  // the refused entry fails by its refusal
    const std::string html = reportHtml(results).toStdString();
    expectOnlyItsOwnFiles(html);
    // Failed ones first, in file order.
    EXPECT_EQ(detailsIds(html), (std::vector<std::string>{"entry-001", "entry-002", "entry-003"}));

    // This takes the page from the third entry's details to the end, so each search below starts
    // at that entry. Later entries could also match, but the journey is the last entry.
    const std::string third = html.substr(html.find("id=\"entry-003\""));
    for (const char* part :
         {"<img src=\"entry-003.png\"", "<img src=\"entry-003-control.png\"",
          "<img src=\"entry-003-diff.png\"", "href=\"entry-003.har\"",
          "Reached by: the page's meta refresh (after 500 ms), 812 ms after the first request",
          "<span class=\"lost\">lost</span></td><td>gclid</td><td>1 (at request 2)",
          "<span class=\"kept\">kept</span></td><td>utm_source</td><td>a</td>",
          "<li>title: &quot;A&quot; with the referrer, &quot;B&quot; without</li>",
          "<pre>- B\n+ A\n</pre>", "<td>passed</td>"})
        EXPECT_NE(third.find(part), std::string::npos) << part;
    // The row: its chip, its description, where it landed (breaking after "/", "?" and "&"),
    // and a short reason.
    EXPECT_NE(third.find("<summary><span class=\"chip passed\">passed</span><span "
                         "class=\"description\"><span class=\"number\">3</span>journey</span>"
                         "<span class=\"landing\"><span class=\"address\">http://<wbr>t.example/"
                         "<wbr>landed?<wbr>utm_source=a</span></span><span class=\"reason\">"
                         "answers the referrer</span></summary>"),
              std::string::npos)
        << third.substr(0, 600);
    // An error is told once: the refused entry's reason is its refusal, with no row of its own.
    const std::string refused = html.substr(html.find("id=\"entry-002\""));
    // The refused entry reads as not loaded, and its refusal appears exactly twice inside its own
    // details block.
    EXPECT_NE(refused.find("not loaded"), std::string::npos);
    EXPECT_EQ(QString::fromStdString(refused.substr(0, refused.find("</details>")))
                  .count("The referrer holds a line break"),
              2);  // the row's reason, and the verdict in full
}

// A long list is paged: 200 entries a page, each page with the summary of all and links to the
// others, every entry on exactly one page, failed ones first across the pages.
TEST(CheckReport, ALongReportIsPagedWithEveryEntryOnExactlyOnePage) {
    // With i % 7 == 0 failing, the failures are i = 0, 7, ..., 448, which is 65 entries, leaving
    // 385 passed. At 200 a page, 450 entries make three pages of 200, 200 and 50.
    constexpr size_t kEntries = 450;
    std::vector<CheckResult> results(kEntries);
    std::vector<std::string> failedIds, passedIds;
    for (size_t i = 0; i < kEntries; ++i) {
        CheckResult& result = results[i];
        result.entry = {"entry " + std::to_string(i), "http://t.example/", "https://r.example/",
                        ""};
        result.spoof.record = landed(i % 7 == 0 ? 404 : 200, true);
        result.passed = i % 7 != 0;
        if (!result.passed) result.failure = "status 404";
        // Ids are numbered from 1 and padded to three digits, which is the width 450 entries need,
        // so they match the report's ids.
        char id[16];
        std::snprintf(id, sizeof id, "entry-%03zu", i + 1);
        (result.passed ? passedIds : failedIds).push_back(id);
    }
    // The expected order is every failed id in file order, then every passed id in file order.
    std::vector<std::string> expected = failedIds;
    expected.insert(expected.end(), passedIds.begin(), passedIds.end());

    std::vector<std::string> names, seen;
    // forEachReportPage hands each page's name and bytes to the callback in turn. The callback
    // returns true each time.
    forEachReportPage(results, [&](const std::string& name, const QByteArray& bytes) {
        const std::string html = bytes.toStdString();
        SCOPED_TRACE(name);
        names.push_back(name);
        EXPECT_NE(html.find("<span class=\"chip failed\">65 failed</span><span class=\"chip "
                            "passed\">385 passed</span><span>of 450 entries</span>"),
                  std::string::npos);
        // Comparing a const char* with a std::string compares their text, so the page skips only
        // its own name and must link to both others.
        for (const char* other : {"index.html", "index-2.html", "index-3.html"}) {
            if (other == name) continue;
            EXPECT_NE(html.find(std::string("href=\"") + other + "\""), std::string::npos) << other;
        }
        expectOnlyItsOwnFiles(html);
        const std::vector<std::string> ids = detailsIds(html);
        seen.insert(seen.end(), ids.begin(), ids.end());
        return true;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"index.html", "index-2.html", "index-3.html"}));
    EXPECT_EQ(seen, expected);  // each once, in the report's order
    // A set as large as the entry count proves no id was seen twice. Together with the equal
    // sequence above, each entry is on exactly one page.
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), kEntries);

    // The writer writes every page; a short list is index.html alone.
    QTemporaryDir temporary;
    std::string error;
    // ReportFolder::open takes a path inside the temporary folder and reports any failure through
    // error.
    const std::optional<ReportFolder> folder =
        ReportFolder::open(temporary.filePath("report").toStdString(), error);
    ASSERT_TRUE(folder) << error;
    // writeCheckReport returns a list of failures, and an empty list means every file was written.
    // Here that is report.json and all three pages.
    EXPECT_TRUE(writeCheckReport(*folder, results).empty());
    for (const char* name : {"report.json", "index.html", "index-2.html", "index-3.html"})
        EXPECT_TRUE(QFile::exists(temporary.filePath("report/") + name)) << name;
    EXPECT_FALSE(QFile::exists(temporary.filePath("report/index-4.html")));
    names.clear();
    // Two entries fit on one page, so the writer names it index.html alone and gives it no
    // navigation.
    forEachReportPage(hostileEntries(), [&](const std::string& name, const QByteArray& html) {
        names.push_back(name);
        EXPECT_EQ(html.indexOf("<nav"), -1);  // no other page to go to
        return true;
    });
    EXPECT_EQ(names, std::vector<std::string>{"index.html"});
}

// A long check's report is made as its entries end, in whatever order, and kept in a file of
// the folder's: what it writes is what the whole results would have given, byte for byte.
TEST(CheckReport, TheReportMadeAsEntriesEndIsTheWholeResultsReport) {
    // Two hostile results and 250 varied copies make 252 entries. Descriptions are made unique,
    // every third passes and durations step by 0.25 s, so the files differ throughout and need two
    // pages.
    std::vector<CheckResult> results = hostileEntries();
    for (size_t i = 0; i < 250; ++i) {
        CheckResult result = results[i % 2];
        result.entry.description += " " + std::to_string(i);
        result.passed = i % 3 == 0;
        result.seconds = 0.25 * static_cast<double>(i % 5);
        results.push_back(result);
    }
    QTemporaryDir temporary;
    std::string error;
    const std::optional<ReportFolder> whole =
        ReportFolder::open(temporary.filePath("whole").toStdString(), error);
    const std::optional<ReportFolder> spooled =
        ReportFolder::open(temporary.filePath("spooled").toStdString(), error);
    ASSERT_TRUE(whole && spooled) << error;
    // This writes the reference report from the whole results, and the JUnit file after it, so the
    // spooled files have something to match byte for byte.
    ASSERT_TRUE(writeCheckReport(*whole, results).empty());
    ASSERT_TRUE(
        writeWholeFile(temporary.filePath("whole.xml").toStdString(), junitXml(results)).isEmpty());

    // The spool covers all entries, writes into its own folder and is then fed the same results in
    // a scrambled order.
    ReportSpool spool(*spooled, ReportScope::whole(results.size()), true);
    // Entries end out of order: the odd ones first, then the even ones from the last.
    for (size_t i = 1; i < results.size(); i += 2) spool.add(i, results[i]);
    for (size_t i = results.size(); i-- > 0;)
        if (i % 2 == 0) spool.add(i, results[i]);
    EXPECT_TRUE(spool.writeReport().empty());
    EXPECT_EQ(spool.writeJunit(temporary.filePath("spooled.xml").toStdString()), "");
    // The spool's running counts must equal counting the whole list at once.
    const CheckCounts counts = countResults(results);
    EXPECT_EQ(spool.counts().passed, counts.passed);
    EXPECT_EQ(spool.counts().failed, counts.failed);
    EXPECT_EQ(spool.counts().answering, counts.answering);

    // A file that cannot be opened reads as a marker text, not an empty array.
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };
    // check.json is compared too, since writeCheckReport writes it alongside report.json and the
    // pages.
    for (const char* name : {"report.json", "check.json", "index.html", "index-2.html"})
        EXPECT_EQ(bytesOf(temporary.filePath("spooled/") + name),
                  bytesOf(temporary.filePath("whole/") + name))
            << name;
    EXPECT_EQ(bytesOf(temporary.filePath("spooled.xml")), bytesOf(temporary.filePath("whole.xml")));
    // The folder holds the report's files and nothing of the spool's.
    EXPECT_EQ(QDir(temporary.filePath("spooled")).entryList(QDir::Files | QDir::Hidden).size(), 4);
    // report.json is Qt's own indented form of its array, made a piece at a time.
    const QByteArray json = reportJson(results);
    // Re-indenting the parsed report with Qt must give back the same bytes, so the piecewise
    // writer produces exactly Qt's indented form. The empty list is included.
    EXPECT_EQ(QJsonDocument::fromJson(json).toJson(QJsonDocument::Indented), json);
    EXPECT_EQ(QJsonDocument::fromJson(reportJson({})).toJson(QJsonDocument::Indented),
              reportJson({}));
}

// The log names the failed entries of lowest place, at most ten, whatever order they end in,
// each on one line as a terminal shows it, cut when a page's title makes it long.
TEST(CheckReport, TheFirstFailuresAreNamedInTheListsOrder) {
    QTemporaryDir temporary;
    std::string error;
    const std::optional<ReportFolder> folder =
        ReportFolder::open(temporary.filePath("report").toStdString(), error);
    ASSERT_TRUE(folder) << error;
    constexpr size_t kEntries = 30;
    // Thirty results arrive from the last place down. The even places, counted from 0, fail,
    // giving 15 failures. The named lines must still be the lowest ten places, 0 through 18.
    ReportSpool spool(*folder, ReportScope::whole(kEntries), false);
    for (size_t i = kEntries; i-- > 0;) {  // the last first
        CheckResult result = hostileEntries()[0];
        result.entry.description = "entry " + std::to_string(i + 1);
        result.passed = i % 2 == 1;
        result.failure = result.passed ? "" : "status 404";
        if (i == 0) {
            // Place 0 gets a description that starts with a control byte and a 500-character
            // failure. This tests both the '?' replacement and the cut.
            result.entry.description = "\x1b[2Jwiped";
            result.failure = "the page answers the referrer (title: " + std::string(500, 'a') + ")";
        }
        spool.add(i, result);
    }
    const std::map<size_t, std::string>& named = spool.failuresNamed();
    ASSERT_EQ(named.size(), ReportSpool::kFailuresNamed);
    std::vector<size_t> places;
    for (const auto& [place, line] : named) places.push_back(place);
    EXPECT_EQ(places, (std::vector<size_t>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18}));
    // Each named line reads "description: failure".
    EXPECT_EQ(named.at(2), "entry 3: status 404");
    const std::string& first = named.at(0);
    // The control byte is shown as '?', the line is cut to at most 203 bytes, and the cut line
    // ends in "...".
    EXPECT_EQ(first.rfind("?[2Jwiped: the page answers the referrer (title: aaa", 0), 0u) << first;
    EXPECT_LE(first.size(), 203u);
    EXPECT_EQ(first.substr(first.size() - 3), "...");
    EXPECT_EQ(spool.counts().failed, 15u);
}

// Each load's retries are its own: a control that landed on its second load makes the entry
// flaky by the load without the referrer, not by the spoof's.
TEST(CheckVerdict, FlakinessIsTheLoadsThatLandedOnALaterLoad) {
    // This record lands with status 200 but timed out. As a control it never landed, however many
    // attempts it took.
    SpoofRecord timedOut = landed(200, true);
    timedOut.timedOut = true;
    // The attempt counts are how many loads each side needed. `words` is the exact text flakyLoads
    // must return.
    const struct {
        const char* name;
        int spoofAttempts;
        SpoofRecord spoof;
        std::optional<int> controlAttempts;  // none: no --compare
        SpoofRecord control;
        bool spoofFlaky;
        std::optional<bool> controlFlaky;
        std::string words;  // empty: not flaky
    } cases[] = {
        {"loaded once", 1, landed(200, true), std::nullopt, {}, false, std::nullopt, ""},
        {"the spoof again",
         2,
         landed(200, true),
         std::nullopt,
         {},
         true,
         std::nullopt,
         "the load with the referrer passed on load 2"},
        {"the control again", 1, landed(200, true), 2, landed(200, true), false, true,
         "the load without the referrer passed on load 2"},
        {"both again", 2, landed(200, true), 3, landed(200, true), true, true,
         "the load with the referrer passed on load 2; the load without the referrer passed on "
         "load 3"},
        // Passes uncompared, but its control never landed: no load passed on a later one.
        {"the control out of retries", 1, landed(200, true), 3, timedOut, false, false, ""},
        {"an entry that failed", 2, landed(404, true), 2, landed(200, true), false, false, ""},
    };
    // In these cases a load is flaky only when the entry passed and that load landed on an attempt
    // after the first. Control out of retries: the control timed out, so it did not land and is
    // not flaky. An entry that failed: the 404 makes neither load flaky despite its retries.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CheckResult result;
        result.entry = {"d", "http://t.example/", "https://r.example/", ""};
        // The spoof's load carries its attempt count. A control is made only when the case has
        // control attempts, and comparison is switched on with it.
        result.spoof = {c.spoof, {}, {}, c.spoofAttempts, false, {}};
        if (c.controlAttempts)
            result.control = LoadResult{c.control, {}, {}, *c.controlAttempts, false, {}};
        CheckOptions options;
        options.compare = c.controlAttempts.has_value();
        judge(result, options);
        EXPECT_EQ(result.spoof.flaky, c.spoofFlaky);
        // The control's flag is compared as an optional, so a result with no control must give
        // nullopt, not false.
        EXPECT_EQ(result.control ? std::optional(result.control->flaky) : std::nullopt,
                  c.controlFlaky);
        EXPECT_EQ(flakyLoads(result), c.words);
        // countResults counts an entry as flaky exactly when flakyLoads has words for it.
        EXPECT_EQ(countResults({result}).flaky, c.words.empty() ? 0u : 1u);

        // toInt(-1) yields -1 for a null or missing value, so "control_attempts" must be null when
        // there is no control. "control_flaky" must be null in that case and a boolean otherwise.
        const QJsonObject json =
            QJsonDocument::fromJson(reportJson({result})).array()[0].toObject();
        EXPECT_EQ(json["attempts"].toInt(), c.spoofAttempts);
        EXPECT_EQ(json["flaky"].toBool(), c.spoofFlaky);
        EXPECT_EQ(json["control_attempts"].toInt(-1), c.controlAttempts.value_or(-1));
        EXPECT_EQ(json["control_flaky"].isNull(), !c.controlFlaky.has_value());
        EXPECT_EQ(json["control_flaky"].toBool(), c.controlFlaky.value_or(false));
        // A flaky entry's verdict cell is "passed (flaky: ...)" with the same words. Any other
        // entry carries no flaky note at all.
        const std::string html = reportHtml({result}).toStdString();
        if (!c.words.empty())
            EXPECT_NE(html.find("<td>passed (flaky: " + c.words + ")</td>"), std::string::npos)
                << html;
        else
            EXPECT_EQ(html.find("(flaky"), std::string::npos) << html;
    }
}

// The JUnit file tells each entry's requests as the window does, its markup escaped.
TEST(CheckReport, TheJUnitFileTellsTheRequestsAsTheWindowDoes) {
    // The text of each system-out element is read back as XML text, so markup written escaped must
    // come back exactly as the raw strings. This shows the JUnit writer escapes it and escapes it
    // only once.
    QXmlStreamReader xml(junitXml(hostileEntries()));
    std::vector<std::string> outs;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"system-out")
            outs.push_back(xml.readElementText().toStdString());
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_EQ(outs.size(), 2u);
    // The first entry's output gives the request line, then indented Status, Referer and
    // Sec-Fetch-Site lines, the landing address, and the comparison's differences under "Answers
    // the referrer:". The refused entry made no request, so its output is empty.
    EXPECT_EQ(outs[0],
              "GET http://a/?x=\"1\"\n  Status: 200\n  Referer: https://r/<b>\n"
              "  Sec-Fetch-Site: cross-<site>\nLanded on: http://127.0.0.1/\n"
              "Answers the referrer:\n  title: \"<i>\" with the referrer\n");
    EXPECT_EQ(outs[1], "");
}

// A picture that cannot be written costs its entry's pictures, noted for it, and no text.
TEST(CheckReport, APictureThatCannotBeWrittenIsNotedForItsEntry) {
    // A report folder is opened and then removed, so every write into it fails.
    QTemporaryDir temporary;
    const std::string path = temporary.filePath("report").toStdString();
    std::string error;
    const std::optional<ReportFolder> folder = ReportFolder::open(path, error);
    ASSERT_TRUE(folder) << error;
    ASSERT_EQ(::rmdir(path.c_str()), 0);  // gone: nothing can be written in it, even by root
    std::vector<CheckResult> results = hostileEntries();
    // The result has a picture in memory and no screenshot name yet, so writeScreenshots has to
    // write it. It is given the entry's place and the entry count, which sets the name's width.
    results[0].spoof.png = "picture";
    results[0].spoof.screenshot.clear();
    const std::string why = writeScreenshots(*folder, results[0], 0, results.size());
    // The reason names the full file path: entry-001.png, three digits for a list of two. It is
    // also stored on the result, and the picture bytes are dropped.
    EXPECT_NE(why.find("cannot write " + path + "/entry-001.png"), std::string::npos) << why;
    EXPECT_EQ(results[0].screenshotError, why);
    EXPECT_TRUE(results[0].spoof.png.isEmpty());
    // An entry after it is not written; only one that had a picture has a note.
    results[1].control = LoadResult{landed(200, true), "picture", {}, 1, false, {}};
    dropScreenshots(results[1], "not written");
    EXPECT_EQ(results[1].screenshotError, "not written");
    EXPECT_TRUE(results[1].control->png.isEmpty());
    CheckResult none;
    dropScreenshots(none, "not written");
    EXPECT_EQ(none.screenshotError, "");

    // In the JSON, the entry whose picture failed has a null screenshot and carries the reason. An
    // entry with no note has a null "screenshot_error".
    const QJsonArray entries = QJsonDocument::fromJson(reportJson(results)).array();
    EXPECT_TRUE(entries[0]["screenshot"].isNull());
    EXPECT_EQ(entries[0]["screenshot_error"].toString().toStdString(), why);
    EXPECT_EQ(entries[1]["screenshot_error"].toString(), "not written");
    EXPECT_TRUE(QJsonDocument::fromJson(reportJson({none}))
                    .array()[0]
                    .toObject()["screenshot_error"]
                    .isNull());
    // The page shows the missing picture as "no picture:" followed by the reason.
    EXPECT_NE(reportHtml(results).toStdString().find("<td>no picture: cannot write " + path),
              std::string::npos);
    // Each text file is tried, whatever became of the one before it: report.json, check.json
    // and index.html.
    EXPECT_EQ(writeCheckReport(*folder, results).size(), 3u);
}

// screenshotName takes a place from 0 and the entry count, and numbers from 1. It pads to at least
// three digits, and to more when the count needs them: with 1200 entries, place 41 becomes
// entry-0042.png.
TEST(CheckReport, ScreenshotsAreNumberedToSortInOrder) {
    EXPECT_EQ(screenshotName(0, 20), "entry-001.png");
    EXPECT_EQ(screenshotName(19, 20), "entry-020.png");
    EXPECT_EQ(screenshotName(41, 1200), "entry-0042.png");
}

}  // namespace
}  // namespace quillo::test

namespace quillo::test {
namespace {

using namespace quillo::commands;

// The jobs a machine gives: one for each core by default and two at most, as far as the memory
// holds them, never fewer than 8 at most nor more than 32.
TEST(CheckJobs, TheMachinesCoresAndMemoryGiveTheDefaultAndTheMost) {
    // Memory is in bytes. The cases pin the rule's numbers. 2 cores on 8 GiB give 2 by default,
    // and the most rises to 8 since twice the cores is 4. 15 cores give 15 and 30. 64 cores are
    // held to 32. With 16 cores on 1 GiB, keeping 512 MiB leaves 512 / 150 = 3.4, so 3. 256 MiB
    // leaves nothing, still 1, and 0 memory counts as unknown.
    constexpr uint64_t kGiB = uint64_t{1} << 30;
    const struct {
        unsigned cores;
        uint64_t memory;
        int defaultJobs, mostJobs;
    } cases[] = {
        {2, 8 * kGiB, 2, 8},       // a CI runner: 8 at most, as before
        {15, 22 * kGiB, 15, 30},   // this many-core machine
        {64, 256 * kGiB, 32, 32},  // never past 32
        {16, 1 * kGiB, 3, 8},      // memory holds 3 ((1 GiB - 512 MiB) / 150 MiB)
        {16, 256u << 20, 1, 8},    // less than is kept: still one job
        {1, 0, 1, 8},              // memory unknown
    };
    for (const auto& c : cases) {
        const JobLimits limits = jobLimitsFor({c.cores, c.memory});
        EXPECT_EQ(limits.defaultJobs, c.defaultJobs) << c.cores << " cores, " << c.memory;
        EXPECT_EQ(limits.mostJobs, c.mostJobs) << c.cores << " cores, " << c.memory;
    }
    // The running machine's numbers are only checked for plausibility, since they vary from
    // machine to machine.
    const MachineSize here = thisMachine();
    EXPECT_GE(here.cores, 1u);
    EXPECT_GT(here.freeMemoryBytes, 0u);
}

// The progress line names the entries under way, oldest first, as far as the terminal is wide.
TEST(CheckProgress, TheLineNamesTheEntriesUnderWayAsFarAsItFits) {
    // The line is "done/total done", then ", N under way: " and the names joined by ", ". Names
    // are cut with "..." when the width is reached. At width 26 the full line, 34 characters, does
    // not fit, so it falls back to the count alone plus "...", which is 25 characters.
    const struct {
        size_t done;
        std::vector<std::string> underWay;
        size_t width;
        std::string line;
    } cases[] = {
        {0, {}, 80, "0/10 done"},
        {3, {"shop", "blog"}, 80, "3/10 done, 2 under way: shop, blog"},
        {3, {"shop", "blog"}, 26, "3/10 done, 2 under way..."},
        {10, {}, 80, "10/10 done"},
        {3, {"cafÃ© au lait"}, 30, "3/10 done, 1 under way: ca..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressLine(c.done, 10, c.underWay, c.width), c.line) << c.line;
}

// A description reaches the terminal's progress line with nothing a terminal would act on.
TEST(CheckProgress, ControlCharactersAndStrayBytesAreShownAsQuestionMarks) {
    const struct {
        std::string description, shown;
    } cases[] = {
        {"plain words", "plain words"},
        {"\x1b[2Jcleared", "?[2Jcleared"},                     // ESC
        {"bell\a tab\t cr\r del\x7f", "bell? tab? cr? del?"},  // C0 and DEL
        {"csi \xc2\2332J", "csi ?2J"},                         // U+009B, CSI, in UTF-8
        {"nel \xc2\x85 end", "nel ? end"},                     // U+0085
        {"raw \2332J", "raw ?2J"},   // a lone byte 0x9B, which is not UTF-8
        {"cut \xe2\x82", "cut ??"},  // a character cut short
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xc0\xaf overlong", "?? overlong"},
    };
    for (const auto& c : cases) EXPECT_EQ(printableText(c.description), c.shown) << c.shown;
}

// The target's query against the settled page's: each parameter kept, changed or lost where it
// first went, and those added.
TEST(JourneyParameters, EachIsKeptChangedOrLostWhereItWent) {
    // This builds a record with one hop per address and the last address as the final one. That is
    // all journeyParametersOf reads in these cases.
    const auto record = [](std::vector<std::string> addresses) {
        SpoofRecord r;
        for (const std::string& address : addresses) {
            SpoofHop hop;
            hop.address = address;
            r.hops.push_back(hop);
        }
        r.finalAddress = addresses.back();
        return r;
    };
    // a stays 1 all the way. b is missing from request 2 but present on the final address, so it
    // counts as kept. c appears only at the end, so it is added, with its value percent-decoded
    // from "%20z" to " z".
    const std::optional<JourneyParameters> back = journeyParametersOf(
        record({"http://t/?a=1&b=2", "http://t/x?a=1", "http://t/y?a=1&b=2&c=%20z"}));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kept.size(), 2u);  // b went on the way, and came back
    ASSERT_EQ(back->added.size(), 1u);
    EXPECT_EQ(back->added[0].value, " z");  // decoded
    EXPECT_EQ(parametersInWords(*back), "kept a=1; kept b=2; added c= z");

    // a changes from 1 to 9 at request 2, the first request where it differs. b disappears from
    // request 3 and is lost there. The words list losses before changes.
    const std::optional<JourneyParameters> gone =
        journeyParametersOf(record({"http://t/?a=1&b=2", "http://t/x?a=9&b=2", "http://t/y?a=9"}));
    ASSERT_TRUE(gone);
    EXPECT_EQ(parametersLostOrChanged(*gone),
              "lost b (at request 3); changed a from 1 to 9 (at request 2)");
    // A target without a query is described as having none.
    EXPECT_EQ(parametersInWords(*journeyParametersOf(record({"http://t/", "http://t/y"}))),
              "no query");
    // A record with no hops yields no parameters at all.
    EXPECT_FALSE(journeyParametersOf(SpoofRecord{}));
}

}  // namespace
}  // namespace quillo::test

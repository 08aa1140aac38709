// `quillo check` over a small spoof file, against loopback servers: what report.json says of
// each entry is what the servers saw, the screenshots decode at the snapshot's size, the exit
// status follows the verdicts, and the spoof file is left as it was.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/helper_fixture.h"
#include "tests/support/http_head.h"
#include "tests/support/http_routes.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/quillo_run.h"
#include "tests/support/wait_until.h"

namespace quillo::test {
namespace {

constexpr int kShotWidth = 1024;
constexpr int kShotHeight = 768;

class CheckCommand : public CheckFolderTest {
protected:
    std::string path(const char* name) const { return folder_.filePath(name).toStdString(); }
    std::string spoofFileBytes() const {
        std::ifstream in(path("spoofs.txt"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The report's entries by description.
    std::map<std::string, QJsonObject> report(const char* folder) const {
        return reportEntries(folder_.filePath(folder));
    }
};

uint16_t closedPort() {
    uint16_t port = 0;
    ::close(listenOnLoopback(port));
    return port;
}

std::string json(const QJsonValue& value) { return value.toString().toStdString(); }

TEST_F(CheckCommand, TheReportMatchesWhatTheServersSaw) {
    LoopbackHttpServer site;
    LoopbackHttpServer other;  // another origin, for the chain's middle hop
    site.addPage("/ok", "<!DOCTYPE html><title>Fine page</title><p>fine</p>");
    site.addRedirect("/r1", 302, other.url("/r2"));
    other.addRedirect("/r2", 307, site.url("/landed"));
    site.addPage("/landed", "<!DOCTYPE html><title>Landed</title>");
    site.addPage("/missing", "<!DOCTYPE html><title>Not here</title>", "404 Not Found");
    site.addPage("/meta",
                 "<!DOCTYPE html><meta name=\"referrer\" content=\"no-referrer\">"
                 "<title>Meta</title><img src=\"/meta.png\">");
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    writeSpoofFile("ok;" + site.url("/ok?x=1") + ";https://ref.example/ok?secret=1\r\n" + "chain;" +
                   site.url("/r1") + ";https://ref.example/chain\r\n" + "refused;" + refused +
                   ";https://ref.example/refused\r\n" + "missing;" + site.url("/missing") +
                   ";https://ref.example/missing\r\n" + "meta;" + site.url("/meta") +
                   ";https://ref.example/meta\r\n");
    const std::string before = spoofFileBytes();

    const QuilloRun run = runQuillo({"check", "--report", "out", "--jobs", "2"}, folder_.path());
    EXPECT_EQ(run.exitStatus, 1) << run.err;  // the refused port and the 404 fail
    EXPECT_EQ(run.out, "3 of 5 entries passed, 2 failed; report: out/index.html\n");
    // The log says which failed, and why.
    EXPECT_NE(run.err.find("quillo check: failed: 3 refused: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("quillo check: failed: 4 missing: status 404\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(spoofFileBytes(), before);

    std::map<std::string, QJsonObject> entries = report("out");
    ASSERT_EQ(entries.size(), 5u);

    // Each request that reached a server is a hop, with the Referer the server received.
    const QJsonObject ok = entries["ok"];
    EXPECT_EQ(json(ok["referrer"]), "https://ref.example/ok");
    ASSERT_EQ(ok["hops"].toArray().size(), 1);
    const QJsonObject okHop = ok["hops"].toArray()[0].toObject();
    EXPECT_EQ(json(okHop["address"]), site.url("/ok?x=1"));
    EXPECT_EQ(okHop["status"].toInt(), 200);
    EXPECT_EQ(headerValues(onlyHeadFor(site, "/ok?x=1"), "Referer"),
              std::vector<std::string>{json(okHop["referer"])});
    EXPECT_EQ(json(ok["final_address"]), site.url("/ok?x=1"));
    EXPECT_EQ(ok["status"].toInt(), 200);
    EXPECT_EQ(json(ok["document_referrer"]), "https://ref.example/ok");
    EXPECT_EQ(json(ok["title"]), "Fine page");
    EXPECT_TRUE(ok["error"].isNull());
    EXPECT_TRUE(ok["passed"].toBool());

    const QJsonObject chain = entries["chain"];
    const std::vector<std::pair<std::string, int>> hops = {
        {site.url("/r1"), 302}, {other.url("/r2"), 307}, {site.url("/landed"), 200}};
    ASSERT_EQ(chain["hops"].toArray().size(), static_cast<int>(hops.size()));
    for (size_t i = 0; i < hops.size(); ++i) {
        const QJsonObject hop = chain["hops"].toArray()[static_cast<int>(i)].toObject();
        EXPECT_EQ(json(hop["address"]), hops[i].first);
        EXPECT_EQ(hop["status"].toInt(), hops[i].second) << hops[i].first;
        EXPECT_EQ(json(hop["referer"]), "https://ref.example/chain") << hops[i].first;
    }
    for (const auto& [server, target] : std::vector<std::pair<LoopbackHttpServer*, std::string>>{
             {&site, "/r1"}, {&other, "/r2"}, {&site, "/landed"}})
        EXPECT_EQ(headerValues(onlyHeadFor(*server, target), "Referer"),
                  std::vector<std::string>{"https://ref.example/chain"})
            << target;
    EXPECT_EQ(json(chain["final_address"]), site.url("/landed"));
    EXPECT_EQ(json(chain["document_referrer"]), "https://ref.example/chain");
    EXPECT_TRUE(chain["passed"].toBool());

    const QJsonObject refusedEntry = entries["refused"];
    EXPECT_FALSE(json(refusedEntry["error"]).empty());
    EXPECT_TRUE(refusedEntry["status"].isNull());
    EXPECT_FALSE(refusedEntry["passed"].toBool());
    EXPECT_EQ(refusedEntry["failure"], refusedEntry["error"]);

    const QJsonObject missing = entries["missing"];
    EXPECT_EQ(missing["status"].toInt(), 404);
    EXPECT_EQ(json(missing["title"]), "Not here");
    EXPECT_FALSE(missing["passed"].toBool());
    EXPECT_EQ(json(missing["failure"]), "status 404");

    // The page's own policy holds for its own requests, not for the spoofed load.
    const QJsonObject meta = entries["meta"];
    EXPECT_EQ(headerValues(onlyHeadFor(site, "/meta"), "Referer"),
              std::vector<std::string>{"https://ref.example/meta"});
    EXPECT_TRUE(headerValues(onlyHeadFor(site, "/meta.png"), "Referer").empty());
    EXPECT_EQ(json(meta["document_referrer"]), "https://ref.example/meta");
    EXPECT_TRUE(meta["passed"].toBool());

    // Every landed page has its screenshot, at the snapshot's size.
    for (const char* name : {"ok", "chain", "missing", "meta"}) {
        const QString shot = entries[name]["screenshot"].toString();
        ASSERT_FALSE(shot.isEmpty()) << name;
        const QImage image(folder_.filePath("out/" + shot));
        EXPECT_EQ(image.size(), QSize(kShotWidth, kShotHeight)) << name;
    }
    QFile index(folder_.filePath("out/index.html"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_TRUE(index.readAll().contains("<img src=\"" +
                                         entries["ok"]["screenshot"].toString().toUtf8() + "\""));
}

TEST_F(CheckCommand, EntriesThatAllPassGiveExit0) {
    LoopbackHttpServer site;
    writeSpoofFile("one;" + site.url("/one") + ";https://ref.example/one\r\n" + "two;" +
                   site.url("/two") + ";https://ref.example/two?x\r\n" +
                   "bad;127.0.0.1:" + std::to_string(closedPort()) + "/;https://ref.example/\r\n");
    const QuilloRun run = runQuillo(
        {"check", "--entry", "one", "--entry", "two", "--report", "picked", "--timeout", "60"},
        folder_.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "2 of 2 entries passed, 0 failed; report: picked/index.html\n");
    EXPECT_EQ(report("picked").size(), 2u);
    EXPECT_EQ(headerValues(onlyHeadFor(site, "/two"), "Referer"),
              std::vector<std::string>{"https://ref.example/two"});
    // The private helper went with the command.
    EXPECT_TRUE(waitUntil([] { return runningHelpers() == 0; }, kHelperWait));
}

// A locale that names no language (C.UTF-8, as CI containers set) gives the pages what a
// desktop's plain C locale gives, never the "C" WebKit would take from its name.
TEST_F(CheckCommand, ALocaleWithoutALanguageSendsTheLanguageOfNoLocale) {
    LoopbackHttpServer site;
    writeSpoofFile("one;" + site.url("/one") + ";https://ref.example/\r\n");
    for (const char* locale : {"", "C", "C.UTF-8", "C.utf8", "POSIX"}) {
        SCOPED_TRACE(std::string("LANG=") + locale);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANG"})
            environment.remove(name);
        if (*locale) environment.insert("LANG", locale);
        const size_t before = site.heads().size();
        const QuilloRun run = runQuillo({"check", "--settle", "0", "--report", "report"},
                                        folder_.path(), environment);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const std::vector<std::string> heads = site.heads();
        ASSERT_EQ(heads.size(), before + 1);
        EXPECT_EQ(headerValues(heads.back(), "Accept-Language"), std::vector<std::string>{"en-US"});
    }
}

// A target no browser could load is the entry's own fault: it is refused before any load, with
// the part that is wrong, and --retries does not load it again.
TEST_F(CheckCommand, AMalformedTargetIsRefusedAndNotRetried) {
    LoopbackHttpServer site;
    writeSpoofFile(
        "ipv6;http://[::1;https://ref.example/\r\nport;http://127.0.0.1:99999/;\r\n"
        "space;http://a b.example/;\r\nfine;" +
        site.url("/fine") + ";https://ref.example/\r\n");
    const QuilloRun run = runQuillo({"check", "--retries", "2", "--report", "out"}, folder_.path());
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_EQ(run.out.rfind("1 of 4 entries passed, 3 failed", 0), 0u) << run.out;
    std::map<std::string, QJsonObject> entries = report("out");
    // WebKit's own refusal of a space in the host was a failed load, and loaded again.
    for (const auto& [name, part] : {std::pair<const char*, const char*>{"ipv6", "host"},
                                     {"port", "port"},
                                     {"space", "host"}}) {
        EXPECT_EQ(entries[name]["attempts"].toInt(), 1) << name;
        EXPECT_EQ(
            json(entries[name]["error"])
                .rfind(std::string("The target address is malformed in its ") + part + ": ", 0),
            0u)
            << json(entries[name]["error"]);
        EXPECT_TRUE(entries[name]["hops"].toArray().isEmpty()) << name;
    }
    EXPECT_TRUE(entries["fine"]["passed"].toBool());
}

// Entries that cannot be loaded are told one after the other without nesting a call for each:
// a long run of them fits a small stack.
TEST_F(CheckCommand, ALongRunOfEntriesThatCannotLoadIsReportedWhole) {
    constexpr int kEntries = 20000;
    std::string text;
    for (int i = 0; i < kEntries; ++i) text += "entry " + std::to_string(i) + ";;https://r/\r\n";
    writeSpoofFile(text);
    const QuilloRun run = runQuillo(
        {"-c", QString("ulimit -s 1024 && exec '%1' check --report many").arg(kQuilloPath)},
        folder_.path(), QProcessEnvironment::systemEnvironment(), "/bin/sh");
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_EQ(run.out, "0 of 20000 entries passed, 20000 failed; report: many/index.html\n");
    EXPECT_EQ(report("many").size(), static_cast<size_t>(kEntries));
}

TEST_F(CheckCommand, UnusableInputStopsBeforeAnyLoad) {
    writeSpoofFile("one;127.0.0.1:9/;https://ref.example/\r\n");
    const std::vector<std::pair<QStringList, std::string>> cases = {
        {{"check", "--entry", "two"}, "no entry is described as \"two\""},
        {{"check", "--file", "absent.txt"}, "there is no spoof file absent.txt"},
        {{"check", "--jobs", "0"}, "--jobs takes a whole number"},
        {{"check", "--report", "spoofs.txt/x"}, "cannot make the report folder"},
        {{"check", "--junit", "absent/junit.xml"},
         "cannot write the JUnit file absent/junit.xml (its folder absent: No such file"},
        {{"check", "--junit", "spoofs.txt/junit.xml"}, "(its folder spoofs.txt: Not a directory)"},
        {{"check", "--junit", "."}, "the JUnit file . is a folder"},
        {{"check", "--report", "out", "--junit", "out/junit.xml"},
         "the JUnit file out/junit.xml is inside the report folder out"},
        {{"check", "--report", "out", "--junit", "via/deeper/junit.xml"}, "inside the report"},
    };
    // The report folder by another way: a link to a folder inside it.
    ASSERT_EQ(::mkdir(path("out").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(path("out/deeper").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("out", path("via").c_str()), 0);
    for (const auto& [arguments, message] : cases) {
        const QuilloRun run = runQuillo(arguments, folder_.path());
        EXPECT_EQ(run.exitStatus, 2) << arguments.join(' ').toStdString();
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_EQ(runningHelpers(), 0);
    }
    // No display, and no Xvfb to make one.
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    noDisplay.remove("DISPLAY");
    noDisplay.remove("WAYLAND_DISPLAY");
    noDisplay.insert("PATH", folder_.filePath("no-programs-here"));
    const QuilloRun run = runQuillo({"check", "--report", "none"}, folder_.path(), noDisplay);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("there is no display, and no Xvfb to make one"), std::string::npos)
        << run.err;
    EXPECT_FALSE(QDir(folder_.filePath("none")).exists());
}

// --list prints the descriptions of the entries a check would load, read as it would read
// them: a --file list with LF, CR LF or CR line ends gives the same ones, spoofs.txt keeps the
// main window's rule. It needs no display, and starts no helper.
TEST_F(CheckCommand, ListPrintsTheEntriesAsTheyWouldBeChecked) {
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    noDisplay.remove("DISPLAY");
    noDisplay.remove("WAYLAND_DISPLAY");
    const auto list = [&](const QStringList& arguments) {
        const QuilloRun run =
            runQuillo(QStringList{"check", "--list"} + arguments, folder_.path(), noDisplay);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return run.out;
    };
    const std::vector<std::string> lines = {"one;http://a.example/1;https://r.example/",
                                            "two \x1b[2J;http://a.example/2;", "one;b.example;",
                                            "three;http://a.example/3;https://r.example/?q"};
    for (const char* end : {"\n", "\r\n", "\r"}) {
        std::string text;
        for (const std::string& line : lines) text += line + end;
        std::ofstream(path("list.txt"), std::ios::binary | std::ios::trunc) << text;
        SCOPED_TRACE(::testing::PrintToString(std::string(end)));
        EXPECT_EQ(list({"--file", "list.txt"}), "one\ntwo ?[2J\none\nthree\n");
        EXPECT_EQ(list({"--file", "list.txt", "--entry", "three", "--entry", "one"}),
                  "one\none\nthree\n");
    }
    writeSpoofFile("one;http://a.example/1;\ntwo;http://a.example/2;\r\nthree;b.example;\r\n");
    EXPECT_EQ(list({}), "one\nthree\n");  // "two" is in the first entry's referrer
    EXPECT_EQ(runningHelpers(), 0);
}

// A page whose screenshot cannot be made small: every pixel of the view another colour.
constexpr char kNoisePage[] =
    "<!DOCTYPE html><title>Noise</title><style>body{margin:0}</style>"
    "<canvas id=\"c\" width=\"1024\" height=\"768\"></canvas><script>"
    "const context = document.getElementById('c').getContext('2d');"
    "const image = context.createImageData(1024, 768);"
    "let x = 12345;"
    "for (let i = 0; i < image.data.length; ++i) {"
    "  x = (Math.imul(x, 1103515245) + 12345) >>> 0;"
    "  image.data[i] = i % 4 == 3 ? 255 : x >>> 24;"
    "}"
    "context.putImageData(image, 0, 0);</script>";

// A file system of 1 MiB at `path`, for as long as it lives: too small for the noise page's
// picture, and on another device than the test's folder.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& path) : path_(path) {
        if (::geteuid() != 0) {
            why_ = "mounting a file system needs root";
            return;
        }
        if (::mkdir(path.c_str(), 0700) != 0 ||
            ::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") != 0)
            why_ = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + ")";
    }
    ~SmallFileSystem() {
        if (mounted()) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return why_.empty(); }
    const std::string& why() const { return why_; }

private:
    std::string path_;
    std::string why_;
};

// A full disk costs the pictures, never the text of the results: report.json, index.html and
// the JUnit file are written, each entry says why it has no picture, and the exit status says
// that not everything was written.
TEST_F(CheckCommand, AFullReportFolderLosesThePicturesOnly) {
    const SmallFileSystem small(path("small"));
    if (!small.mounted()) GTEST_SKIP() << small.why();
    LoopbackHttpServer site;
    site.addPage("/noise", kNoisePage);
    writeSpoofFile("noise;" + site.url("/noise") + ";https://ref.example/noise\r\n" + "one;" +
                   site.url("/one") + ";https://ref.example/one\r\n" + "two;" + site.url("/two") +
                   ";https://ref.example/two\r\n");

    // One entry after the other: with the default quiet time, an entry that waits it out lets
    // the next one start, which may then end first.
    const QuilloRun run = runQuillo(
        {"check", "--jobs", "1", "--settle", "0", "--report", "small/out", "--junit", "junit.xml"},
        folder_.path());
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_EQ(run.out, "3 of 3 entries passed, 0 failed; report: small/out/index.html\n");
    EXPECT_NE(run.err.find("small/out/entry-001.png (No space left on device)"), std::string::npos)
        << run.err;

    std::map<std::string, QJsonObject> entries = report("small/out");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_NE(json(entries["noise"]["screenshot_error"]).find("No space left on device"),
              std::string::npos);
    for (const char* name : {"noise", "one", "two"}) {
        EXPECT_TRUE(entries[name]["passed"].toBool()) << name;
        EXPECT_TRUE(entries[name]["screenshot"].isNull()) << name;
        EXPECT_FALSE(json(entries[name]["screenshot_error"]).empty()) << name;
    }
    // No picture was tried once one could not be written.
    EXPECT_EQ(QDir(folder_.filePath("small/out")).entryList({"*.png"}, QDir::Files).size(), 0);
    QFile index(folder_.filePath("small/out/index.html"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_TRUE(index.readAll().contains("No space left on device"));
    QFile junit(folder_.filePath("junit.xml"));
    ASSERT_TRUE(junit.open(QIODevice::ReadOnly));
    EXPECT_TRUE(junit.readAll().contains("tests=\"3\""));

    // With no room left even for report.json, the JUnit file elsewhere is written all the same.
    {
        std::ofstream filler(path("small/filler"), std::ios::binary);
        const std::string block(65536, 'x');
        while (filler.write(block.data(), block.size())) {
        }
    }
    const QuilloRun full = runQuillo(
        {"check", "--jobs", "1", "--settle", "0", "--report", "small/out", "--junit", "again.xml"},
        folder_.path());
    EXPECT_EQ(full.exitStatus, 1) << full.err;
    EXPECT_EQ(full.out, "3 of 3 entries passed, 0 failed\n");
    for (const char* file : {"small/out/report.json", "small/out/index.html"})
        EXPECT_NE(full.err.find(std::string("cannot write ") + file), std::string::npos)
            << full.err;
    EXPECT_TRUE(QFile::exists(folder_.filePath("again.xml")));
    EXPECT_EQ(report("small/out").size(), 3u);  // the first run's, whole
}

}  // namespace
}  // namespace quillo::test

// `quillo check` over a small spoof file, against loopback servers: what report.json says of
// each entry is what the servers saw, the screenshots decode at the snapshot's size, the exit
// status follows the verdicts, and the spoof file is left as it was.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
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

#include "tests/browse/helper_fixture.h"
#include "tests/commands/quillo_run.h"
#include "tests/support/http_head.h"
#include "tests/support/http_routes.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/wait_until.h"

namespace quillo::test {
namespace {

constexpr int kShotWidth = 1024;
constexpr int kShotHeight = 768;

class CheckCommand : public HelperTest {
protected:
    void SetUp() override {
        HelperTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
    }
    std::string path(const char* name) const { return folder_.filePath(name).toStdString(); }
    void writeSpoofFile(const std::string& text) {
        std::ofstream(path("spoofs.txt"), std::ios::binary) << text;
    }
    std::string spoofFileBytes() const {
        std::ifstream in(path("spoofs.txt"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The report's entries by description.
    std::map<std::string, QJsonObject> report(const char* folder) const {
        return reportEntries(folder_.filePath(folder));
    }
    QTemporaryDir folder_;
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

// Entries that cannot be loaded are told one after the other without nesting a call for each:
// a long run of them fits a small stack.
TEST_F(CheckCommand, ALongRunOfEntriesThatCannotLoadIsReportedWhole) {
    constexpr int kEntries = 20000;
    std::string text;
    for (int i = 0; i < kEntries; ++i) text += "entry " + std::to_string(i) + ";;https://r/\r\n";
    writeSpoofFile(text);
    const QuilloRun run = runQuillo(
        {"-c", QString("ulimit -s 1024 && exec '%1' check --report many").arg(QUILLO_PROGRAM_PATH)},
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
    };
    for (const auto& [arguments, message] : cases) {
        const QuilloRun run = runQuillo(arguments, folder_.path());
        EXPECT_EQ(run.exitStatus, 2) << arguments.join(' ').toStdString();
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_EQ(runningHelpers(), 0);
    }
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    noDisplay.remove("DISPLAY");
    noDisplay.remove("WAYLAND_DISPLAY");
    const QuilloRun run = runQuillo({"check", "--report", "none"}, folder_.path(), noDisplay);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("run it under xvfb-run"), std::string::npos) << run.err;
    EXPECT_FALSE(QDir(folder_.filePath("none")).exists());
}

}  // namespace
}  // namespace quillo::test

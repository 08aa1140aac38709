// `quillo open` from a shell: the request arrives as the Spoof button would send it, a line
// break is refused before any helper is started, and a running helper is reused.

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <string>
#include <vector>

#include "tests/support/helper_fixture.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/quillo_run.h"
#include "tests/support/wait_until.h"

namespace quillo::test {
namespace {

using OpenCommand = HelperOnScreenTest;

// Runs the quillo program as a child through runQuillo and judges it only from outside: what a
// loopback HTTP server receives, the exit status and stderr, how many helper processes run, and
// the windows listed for a helper's pid. Most tests loop over a table of cases against one server
// and tag each failed expectation with that case's path or words. A pid from nameOwner is asserted
// positive before windows are counted, since -1 is what it gives when no helper owns the name.
// SentCase pairs a --referer value and a target path with the Referer the server should see.
struct SentCase {
    std::string referrer;  // as given to --referer
    std::string path;      // of the target, which is given without a scheme
    std::string arrives;   // the Referer the server receives
};

TEST_F(OpenCommand, TheRequestArrivesWithTheReferrerCutAndEncoded) {
    const std::vector<SentCase> cases = {
        {"https://news.example/story?id=7&x=1", "/plain?q=1", "https://news.example/story"},
        {"https://bücher.example/straße?q=ä", "/encoded",
         "https://b%C3%BCcher.example/stra%C3%9Fe"},
        {"no-scheme.example/a?b", "/odd", "no-scheme.example/a"},
    };
    LoopbackHttpServer server;
    for (const SentCase& c : cases) {
        // The target carries no scheme, so the request arriving at the server shows that quillo
        // accepts a target written this way.
        const std::string target = "127.0.0.1:" + std::to_string(server.port()) + c.path;
        const QuilloRun run = runQuillo({"open", "--referer", QString::fromStdString(c.referrer),
                                         QString::fromStdString(target)});
        EXPECT_EQ(run.exitStatus, 0) << c.path << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.path;
        // All cases share one server but each has its own path, so a case's request is looked up
        // by that path and earlier requests do not get in the way.
        const std::string head = onlyHeadFor(server, c.path);
        EXPECT_EQ(headerValues(head, "Referer"), std::vector<std::string>{c.arrives}) << head;
    }
    // Each open went to the one helper, which has a window for each.
    const pid_t helper = nameOwner();
    ASSERT_GT(helper, 0);
    // Three windows on one pid means every open went to the same helper. The count is waited for
    // because the windows may appear after quillo has exited.
    EXPECT_TRUE(
        waitUntil([&] { return x_->windowsOf(helper).size() == cases.size(); }, kHelperWait))
        << x_->windowsOf(helper).size() << " windows";
}

struct RefusedCase {
    QStringList arguments;  // after "open"
    std::string message;    // part of what stderr says
};

TEST_F(OpenCommand, BadCommandLinesAreRefusedBeforeAnyHelperStarts) {
    LoopbackHttpServer server;
    const QString target = QString::fromStdString(server.url("/never"));
    // The cases are a CR or LF in the referrer, an LF in the URL, no URL, two URLs, the option
    // given twice, the option with no value, and a misspelling that gets a suggestion.
    const std::vector<RefusedCase> cases = {
        {{"--referer", "https://a.example/\nX-Injected: 1", target}, "line break"},
        {{"--referer", "https://a.example/\rX-Injected: 1", target}, "line break"},
        {{"--referer", "https://a.example/", target + "\nX-Injected: 1"}, "line break"},
        {{"--referer", "https://a.example/"}, "no URL given"},
        {{target, target}, "more than one URL"},
        {{"--referer", "a", "--referer", "b", target}, "more than once"},
        {{"--referer"}, "--referer needs a value"},
        {{"--referrer", "a", target}, "unknown option --referrer; did you mean --referer?"},
    };
    for (const RefusedCase& c : cases) {
        const QuilloRun run = runQuillo(QStringList{"open"} + c.arguments);
        const std::string words = c.arguments.join(' ').toStdString();
        // Exit 2 marks a refused command line, which keeps it apart from the exit 1 that a missing
        // display gives.
        EXPECT_EQ(run.exitStatus, 2) << words;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << words << ": " << run.err;
        // Nothing was handed on: no helper runs, so no request can come.
        EXPECT_EQ(runningHelpers(), 0) << words;
        // The server is shared, so heads() must stay empty across all cases; a request from any
        // earlier case would also fail the later ones.
        EXPECT_TRUE(server.heads().empty()) << words;
    }
}

TEST_F(OpenCommand, ASecondOpenUsesTheRunningHelper) {
    LoopbackHttpServer server;
    ASSERT_EQ(runQuillo({"open", "--referer", "https://one.example/",
                         QString::fromStdString(server.url("/first"))})
                  .exitStatus,
              0);
    const pid_t helper = nameOwner();
    ASSERT_GT(helper, 0);
    // Checks that the first request has arrived before the second open is run; the returned head
    // itself is not needed.
    onlyHeadFor(server, "/first");

    const QuilloRun second = runQuillo({"open", "--referer", "https://two.example/?x",
                                        QString::fromStdString(server.url("/second"))});
    EXPECT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(headerValues(onlyHeadFor(server, "/second"), "Referer"),
              std::vector<std::string>{"https://two.example/"});
    // The same name owner and still only one helper show that the second open was handed to the
    // first helper instead of starting another.
    EXPECT_EQ(nameOwner(), helper);
    EXPECT_EQ(runningHelpers(), 1);
    EXPECT_TRUE(waitUntil([&] { return x_->windowsOf(helper).size() == 2u; }, kHelperWait));
}

TEST_F(OpenCommand, AnEmptyUrlOpensAnEmptyWindow) {
    // An empty string still counts as one URL argument, so this is not the "no URL given" refusal.
    // It opens a window, and no server is involved.
    const QuilloRun run = runQuillo({"open", "--referer", "https://one.example/", ""});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const pid_t helper = nameOwner();
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(waitUntil([&] { return x_->windowsOf(helper).size() == 1u; }, kHelperWait));
}

TEST_F(OpenCommand, WithoutASessionBusAHelperOfItsOwnOpensTheWindow) {
    LoopbackHttpServer server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    const QuilloRun run = runQuillo({"open", "--referer", "https://one.example/a?b",
                                     QString::fromStdString(server.url("/peer"))},
                                    {}, environment);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(headerValues(onlyHeadFor(server, "/peer"), "Referer"),
              std::vector<std::string>{"https://one.example/a"});
    EXPECT_EQ(nameOwner(), -1);      // that helper owns no name
    EXPECT_EQ(runningHelpers(), 1);  // and stays for its window after quillo has ended
}

TEST_F(OpenCommand, WithoutADisplayItFailsWithExit1AndAMessage) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    // Both variables are removed, so quillo is given neither an X nor a Wayland display.
    environment.remove("WAYLAND_DISPLAY");
    const QuilloRun run = runQuillo({"open", "http://127.0.0.1:9/"}, {}, environment);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("there is no display to open the window on"), std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace quillo::test

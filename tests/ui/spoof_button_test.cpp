#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>
#include <vector>

#include "tests/support/child_processes.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/session_bus.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_fixture.h"
#include "tests/support/xvfb_display.h"
#include "ui/Unit1.h"
#include "ui/windows.h"

namespace quillo::test {
namespace {

constexpr auto kArrivalWait = std::chrono::seconds(60);  // an upper bound, not a measure

// "Spoof" through the main window, with the real helper on an Xvfb display of the suite's and
// a loopback server that records what arrives. Every helper started is ended afterwards.
class SpoofButtonTest : public WindowTest {
protected:
    static void SetUpTestSuite() {
        adoptOrphans();
        display_ = new XvfbDisplay;
        display_->exportToEnvironment();
        // A session bus of the suite's, as a desktop has: the helper's name is on it.
        sharedSessionBus();
    }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    void SetUp() override {
        WindowTest::SetUp();
        // No helper of another test (or of the user) is ever reused.
        qputenv("XDG_RUNTIME_DIR", folder.file("runtime").c_str());
        ::mkdir(folder.file("runtime").c_str(), 0700);
        Form1->setBrowserHelper(kBrowserPath);
    }
    void TearDown() override {
        endChildrenExcept({display_->pid(), sharedSessionBus().pid()});
        WindowTest::TearDown();
    }
    // Selects `entry` and presses "Spoof" as a user would.
    void spoofEntry(int entry) {
        Form1->ComboBox1->setCurrentIndex(entry);
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    }
    // The launches go on in the event loop: this runs it until `count` requests have arrived
    // (or the wait has passed), so that a spoof under way gets as far as it would.
    bool requestsArrive(size_t count, std::chrono::milliseconds wait) {
        return waitUntil([&] { return server.heads().size() >= count; }, wait, runQtEvents);
    }
    // "Spoof" hands the launch off; this runs the event loop until every outcome is back.
    bool waitForSpoofsToEnd() {
        return waitUntil([] { return Form1->spoofsUnderWay() == 0; }, kArrivalWait, runQtEvents);
    }
    // A helper that waits until the test opens its gate, then becomes `then` (a shell line
    // given the helper's arguments as "$@"), so the test decides when the helper answers.
    std::string gatedHelper(const std::string& then) {
        const std::string path = folder.file("gated-helper");
        writeFile(path, "#!/bin/sh\nwhile [ ! -e '" + gate() + "' ]; do sleep 0.05; done\n" + then +
                            "\n");
        EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
        return path;
    }
    std::string gate() { return folder.file("gate"); }
    void openGate() { writeFile(gate(), ""); }

    LoopbackHttpServer server;
    static XvfbDisplay* display_;
};

XvfbDisplay* SpoofButtonTest::display_ = nullptr;

TEST_F(SpoofButtonTest, TheTargetArrivesWithTheReferrerCutBeforeItsQuery) {
    writeSpoofFile("from file;" + server.url("/page.html?id=7&x=1") +
                   ";https://elsewhere.example/list.html?page=2#top\r\n"
                   "empty;" +
                   server.url("/empty") +
                   ";\r\n"
                   "not a url;" +
                   server.url("/words") +
                   ";just some words\r\n"
                   "controls;" +
                   server.url("/controls") + ";http://r.example/a\x01b\tc\x7f\r\n");
    showMainWindow();
    QSignalSpy started(Form1, &TForm1::browserStarted);
    struct Case {
        int entry;
        std::string path, referer;
    };
    const Case cases[] = {
        {0, "/page.html?id=7&x=1", "https://elsewhere.example/list.html"},
        {1, "/empty", ""},
        {2, "/words", "just some words"},
        {3, "/controls", "http://r.example/a\x01b\tc\x7f"},
    };
    size_t expected = 0;
    for (const Case& c : cases) {
        spoofEntry(c.entry);
        ASSERT_TRUE(requestsArrive(++expected, kArrivalWait)) << c.path;
        const std::string head = server.heads().back();
        EXPECT_EQ(requestTarget(head), c.path);
        EXPECT_EQ(headerValues(head, "Referer"), std::vector<std::string>{c.referer}) << c.path;
    }
    ASSERT_TRUE(waitForSpoofsToEnd());
    ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
    EXPECT_EQ(started.count(), 4);
    // The catalogue is only read: the file's referrer keeps its query.
    EXPECT_EQ(Form1->StrRef.Strings.read(0), "https://elsewhere.example/list.html?page=2#top");
}

TEST_F(SpoofButtonTest, NoSelectionStartsNothing) {
    writeSpoofFile("a;" + server.url("/a") + ";r\r\n");
    showMainWindow();
    QSignalSpy started(Form1, &TForm1::browserStarted);
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    // Nothing was handed off, so nothing can arrive.
    EXPECT_EQ(Form1->spoofsUnderWay(), 0u);
    EXPECT_EQ(started.count(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SpoofButtonTest, ALineBreakInTheReferrerOrTheTargetIsRefusedAndNothingOpens) {
    // LF alone is no line end in spoofs.txt: the field keeps it, and with it a header line or
    // a request line of its own, were it sent.
    struct Case {
        std::string line, message;
    };
    const Case cases[] = {
        {"a;" + server.url("/a") + ";http://r.example/\nX-Injected: yes\r\n",
         "The referrer holds a line break or a NUL character, so it cannot be sent."},
        {"a;" + server.url("/a") + "\nX-Injected: yes;http://r.example/\r\n",
         "The target address holds a line break or a NUL character, so it cannot be opened."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        destroyWindows();
        createMainWindow();
        createDialogs();
        Form1->setBrowserHelper(kBrowserPath);
        messages.clear();
        writeSpoofFile(c.line);
        showMainWindow();
        // The load has named the entry that holds a line feed; the spoof's message comes next.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].text.contains("\nentry 1: a\n"));
        messages.clear();
        QSignalSpy started(Form1, &TForm1::browserStarted);
        spoofEntry(0);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].kind, quillo::ui::MessageKind::Stop);
        EXPECT_EQ(messages[0].text.toStdString(), c.message);
        EXPECT_EQ(Form1->spoofsUnderWay(), 0);
        EXPECT_EQ(started.count(), 0);
        EXPECT_EQ(entries().size(), 1u);
    }
}

TEST_F(SpoofButtonTest, AHelperThatIsMissingOrCrashesGivesAnErrorAndChangesNothing) {
    const std::string crashing = folder.file("crashing-helper");
    writeFile(crashing, "#!/bin/sh\nkill -SEGV $$\n");
    ASSERT_EQ(::chmod(crashing.c_str(), 0755), 0);
    struct Case {
        std::string helper, message;
    };
    const Case cases[] = {
        {folder.file("missing-helper"),
         "The browser window could not be opened: the browser helper " +
             folder.file("missing-helper") + " is missing."},
        {crashing,
         "The browser window could not be opened: the browser helper stopped before opening "
         "its window."},
    };
    writeSpoofFile("a;" + server.url("/a") + ";r\r\n");
    showMainWindow();
    for (const Case& c : cases) {
        messages.clear();
        Form1->setBrowserHelper(c.helper);
        spoofEntry(0);
        ASSERT_TRUE(waitForSpoofsToEnd());
        ASSERT_EQ(messages.size(), 1u) << c.helper;
        EXPECT_EQ(messages[0].text.toStdString(), c.message);
        EXPECT_EQ(entries(), std::vector<std::string>{"a|" + server.url("/a") + "|r"});
    }
    EXPECT_TRUE(server.heads().empty());
}

TEST_F(SpoofButtonTest, A100KilobyteTargetAndReferrerArriveWhole) {
    const std::string query = "?q=" + std::string(100 * 1024, 'q');
    const std::string referrer = "http://r.example/" + std::string(100 * 1024, 'r');
    writeSpoofFile("long;" + server.url("/long" + query) + ";" + referrer + "?cut\r\n");
    showMainWindow();
    spoofEntry(0);
    ASSERT_TRUE(requestsArrive(1, kArrivalWait));
    ASSERT_TRUE(waitForSpoofsToEnd());
    ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
    const std::string head = server.heads().back();
    EXPECT_EQ(requestTarget(head), "/long" + query);
    EXPECT_EQ(headerValues(head, "Referer"), std::vector<std::string>{referrer});
}

// The press returns while the helper has not answered; its error, once known, is the same
// message box as before.
TEST_F(SpoofButtonTest, SpoofReturnsBeforeTheHelperAnswersAndALaterErrorIsShown) {
    writeSpoofFile("a;" + server.url("/a") + ";r\r\n");
    showMainWindow();
    Form1->setBrowserHelper(gatedHelper("kill -SEGV $$"));
    spoofEntry(0);
    EXPECT_EQ(Form1->spoofsUnderWay(), 1u);
    EXPECT_TRUE(messages.empty());
    openGate();
    ASSERT_TRUE(waitForSpoofsToEnd());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, quillo::ui::MessageKind::Stop);
    EXPECT_EQ(messages[0].text.toStdString(),
              "The browser window could not be opened: the browser helper stopped before opening "
              "its window.");
}

TEST_F(SpoofButtonTest, SeveralSpoofsUnderWayEachOpenTheirOwnWindow) {
    writeSpoofFile("a;" + server.url("/a") + ";http://r.example/a\r\n" + "b;" + server.url("/b") +
                   ";http://r.example/b\r\n");
    showMainWindow();
    QSignalSpy started(Form1, &TForm1::browserStarted);
    Form1->setBrowserHelper(gatedHelper(std::string("exec '") + kBrowserPath + "' \"$@\""));
    spoofEntry(0);
    spoofEntry(1);
    EXPECT_EQ(Form1->spoofsUnderWay(), 2u);
    openGate();
    ASSERT_TRUE(requestsArrive(2, kArrivalWait));
    ASSERT_TRUE(waitForSpoofsToEnd());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(started.count(), 2);
    for (const char* path : {"/a", "/b"}) {
        bool arrived = false;
        for (const std::string& head : server.heads())
            if (requestTarget(head) == path) {
                arrived = true;
                EXPECT_EQ(headerValues(head, "Referer"),
                          std::vector<std::string>{std::string("http://r.example") + path});
            }
        EXPECT_TRUE(arrived) << path;
    }
}

// Choosing an entry starts the helper ahead of the press, and the spoof then goes to it.
TEST_F(SpoofButtonTest, ChoosingAnEntryStartsTheHelperThatTheSpoofThenFinds) {
    writeSpoofFile("a;" + server.url("/a") + ";http://r.example/\r\n");
    showMainWindow();
    QSignalSpy started(Form1, &TForm1::browserStarted);
    Form1->ComboBox1->setCurrentIndex(0);
    emit Form1->ComboBox1->activated(0);  // as a user's choice does
    std::vector<pid_t> helpers;
    ASSERT_TRUE(waitUntil(
        [&] {
            helpers.clear();
            for (pid_t child : childrenOfThisProcess()) {
                // The kernel keeps 15 bytes of the name ("quillo-browser-" for the tests' helper).
                if (processName(child).rfind("quillo-browser", 0) == 0) helpers.push_back(child);
            }
            return !helpers.empty();
        },
        kArrivalWait, runQtEvents));
    // Choosing hands nothing off: the helper is ready, and has been asked for nothing.
    EXPECT_EQ(Form1->spoofsUnderWay(), 0u);
    EXPECT_TRUE(server.heads().empty());
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    ASSERT_TRUE(requestsArrive(1, kArrivalWait));
    ASSERT_TRUE(waitForSpoofsToEnd());
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(helpers, std::vector<pid_t>{static_cast<pid_t>(started[0][0].toLongLong())});
}

// The close saves and closes at once; the spoof still starting opens all the same.
TEST_F(SpoofButtonTest, ClosingWhileASpoofStartsNeitherWaitsForItNorLosesIt) {
    writeSpoofFile("a;" + server.url("/a") + ";http://r.example/\r\n");
    showMainWindow();
    ASSERT_EQ(::unlink("spoofs.txt"), 0);
    Form1->setBrowserHelper(gatedHelper(std::string("exec '") + kBrowserPath + "' \"$@\""));
    spoofEntry(0);
    ASSERT_TRUE(closeMainWindow());
    EXPECT_EQ(Form1->spoofsUnderWay(), 1u);
    EXPECT_EQ(spoofFile(), "a;" + server.url("/a") + ";http://r.example/\r\n");
    openGate();
    ASSERT_TRUE(requestsArrive(1, kArrivalWait));
    EXPECT_EQ(headerValues(server.heads().back(), "Referer"),
              std::vector<std::string>{"http://r.example/"});
}

}  // namespace
}  // namespace quillo::test

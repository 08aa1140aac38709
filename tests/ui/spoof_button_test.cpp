#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>

#include "tests/support/child_processes.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/xvfb_display.h"
#include "tests/ui/window_fixture.h"
#include "ui/Unit1.h"

namespace {

using quillo::test::headerValues;
using quillo::test::requestTarget;

constexpr auto kArrivalWait = std::chrono::seconds(60);  // an upper bound, not a measure
constexpr auto kNothingArrives = std::chrono::milliseconds(1500);

// "Spoof" through the main window, with the real helper on an Xvfb display of the suite's and
// a loopback server that records what arrives. Every helper started is ended afterwards.
class SpoofButtonTest : public WindowTest {
protected:
    static void SetUpTestSuite() {
        quillo::test::adoptOrphans();
        display_ = new quillo::test::XvfbDisplay;
        display_->exportToEnvironment();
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
        Form1->setBrowserHelper(QUILLO_BROWSER_PATH);
    }
    void TearDown() override {
        quillo::test::endChildrenExcept({display_->pid()});
        WindowTest::TearDown();
    }
    // Selects `entry` and presses "Spoof" as a user would.
    void spoofEntry(int entry) {
        Form1->ComboBox1->setCurrentIndex(entry);
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    }

    quillo::test::LoopbackHttpServer server;
    static quillo::test::XvfbDisplay* display_;
};

quillo::test::XvfbDisplay* SpoofButtonTest::display_ = nullptr;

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
        ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
        ASSERT_TRUE(server.waitForRequests(++expected, kArrivalWait)) << c.path;
        const std::string head = server.heads().back();
        EXPECT_EQ(requestTarget(head), c.path);
        EXPECT_EQ(headerValues(head, "Referer"), std::vector<std::string>{c.referer}) << c.path;
    }
    EXPECT_EQ(started.count(), 4);
    // The catalogue is only read: the file's referrer keeps its query.
    EXPECT_EQ(Form1->StrRef.Strings.read(0), "https://elsewhere.example/list.html?page=2#top");
}

TEST_F(SpoofButtonTest, NoSelectionStartsNothing) {
    writeSpoofFile("a;" + server.url("/a") + ";r\r\n");
    showMainWindow();
    QSignalSpy started(Form1, &TForm1::browserStarted);
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    EXPECT_FALSE(server.waitForRequests(1, kNothingArrives));
    EXPECT_EQ(started.count(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SpoofButtonTest, AReferrerWithALineBreakIsRefusedAndNothingOpens) {
    // LF alone is no line end in spoofs.txt: the referrer keeps it, and with it a header line
    // of its own, were it sent.
    writeSpoofFile("a;" + server.url("/a") + ";http://r.example/\nX-Injected: yes\r\n");
    showMainWindow();
    QSignalSpy started(Form1, &TForm1::browserStarted);
    spoofEntry(0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, quillo::ui::MessageKind::Stop);
    EXPECT_EQ(messages[0].text,
              "The referrer holds a line break or a NUL character, so it cannot be sent.");
    EXPECT_EQ(started.count(), 0);
    EXPECT_FALSE(server.waitForRequests(1, kNothingArrives));
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(SpoofButtonTest, AHelperThatIsMissingOrCrashesGivesAnErrorAndChangesNothing) {
    const std::string crashing = folder.file("crashing-helper");
    quillo::testing::writeFile(crashing, "#!/bin/sh\nkill -SEGV $$\n");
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
        ASSERT_EQ(messages.size(), 1u) << c.helper;
        EXPECT_EQ(messages[0].text.toStdString(), c.message);
        EXPECT_EQ(entries(), std::vector<std::string>{"a|" + server.url("/a") + "|r"});
    }
    EXPECT_FALSE(server.waitForRequests(1, kNothingArrives));
}

TEST_F(SpoofButtonTest, A100KilobyteTargetAndReferrerArriveWhole) {
    const std::string query = "?q=" + std::string(100 * 1024, 'q');
    const std::string referrer = "http://r.example/" + std::string(100 * 1024, 'r');
    writeSpoofFile("long;" + server.url("/long" + query) + ";" + referrer + "?cut\r\n");
    showMainWindow();
    spoofEntry(0);
    ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
    ASSERT_TRUE(server.waitForRequests(1, kArrivalWait));
    const std::string head = server.heads().back();
    EXPECT_EQ(requestTarget(head), "/long" + query);
    EXPECT_EQ(headerValues(head, "Referer"), std::vector<std::string>{referrer});
}

}  // namespace

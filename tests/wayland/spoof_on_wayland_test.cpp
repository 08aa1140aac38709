#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <chrono>

#include "tests/support/child_processes.h"
#include "tests/support/headless_weston.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/window_fixture.h"
#include "ui/Unit1.h"

namespace quillo::test {

extern HeadlessWeston* compositor;  // wayland_test_main.cpp

namespace {

constexpr auto kArrivalWait = std::chrono::seconds(90);  // an upper bound, not a measure

class SpoofOnWaylandTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Form1->setBrowserHelper(kBrowserPath);
    }
    void TearDown() override {
        endChildrenExcept({compositor->pid()});
        WindowTest::TearDown();
    }
    LoopbackHttpServer server;
};

TEST_F(SpoofOnWaylandTest, BothProgramsRunOnWaylandAndTheSpoofArrivesWithItsReferrer) {
    ASSERT_EQ(QGuiApplication::platformName(), "wayland");
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DISPLAY"));
    writeSpoofFile("w;" + server.url("/on-wayland?x=1") + ";https://ref.example/from?q=2\r\n");
    showMainWindow();
    ASSERT_TRUE(Form1->isVisible());
    // Headless weston has no seat, so no window ever gets the keyboard focus; the activation
    // that a desktop's focus brings (and with it the reading of spoofs.txt) is sent here.
    if (!Form1->isActiveWindow()) {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(Form1, &activate);
    }
    ASSERT_EQ(entries().size(), 1u);
    QSignalSpy started(Form1, &TForm1::browserStarted);
    QSignalSpy ended(Form1, &TForm1::spoofEnded);
    Form1->ComboBox1->setCurrentIndex(0);
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    // The press hands the launch off; its outcome comes back through the event loop.
    ASSERT_TRUE(!ended.isEmpty() || ended.wait(std::chrono::milliseconds(kArrivalWait).count()));
    // With no X display, the helper's GTK can only have opened its window on the compositor.
    ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
    ASSERT_EQ(started.count(), 1);
    ASSERT_TRUE(server.waitForRequests(1, kArrivalWait));
    const std::string head = server.heads().front();
    EXPECT_EQ(requestTarget(head), "/on-wayland?x=1");
    EXPECT_EQ(headerValues(head, "Referer"), std::vector<std::string>{"https://ref.example/from"});
}

}  // namespace
}  // namespace quillo::test

/*
 * Sets up and tears down the window test fixture and gives tests helpers that drive the main
 * window. SetUp moves into the test's temporary folder, routes message boxes into messages, and
 * creates the windows. TearDown undoes these, restoring the working folder and the previous sink.
 * withModalDialog uses a timer to act on a modal dialog while the call that opened it is still
 * blocked in the dialog's event loop.
 */
#include "tests/support/window_fixture.h"

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "ui/Unit1.h"
#include "ui/windows.h"

namespace quillo::test {

void WindowTest::SetUp() {
    char cwd[4096];
    // The previous folder is kept so the test can return to it. "/" is used if getcwd fails, for
    // example on a path longer than 4096 bytes.
    previousFolder_ = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    // Relative paths such as spoofs.txt then resolve inside the test's own folder. A failed
    // assertion here ends SetUp before the windows are made.
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    previousSink_ = quillo::ui::setMessageSink(
        [this](quillo::ui::MessageKind kind, const QString& caption, const QString& text) {
            messages.push_back({kind, caption, text});
        });
    createMainWindow();
    createDialogs();
}

void WindowTest::TearDown() {
    // The windows go before the sink is restored, so a message raised while closing is still
    // recorded.
    destroyWindows();
    quillo::ui::setMessageSink(previousSink_);
    (void)!::chdir(previousFolder_.c_str());
}

void WindowTest::showMainWindow() {
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, kWindowWaitMs));
}

std::vector<std::string> WindowTest::entries() {
    std::vector<std::string> all;
    Form1->catalogue().forEachEntry(
        [&](const std::string& d, const std::string& t, const std::string& r) {
            // For example, description a, target b and referrer c give "a|b|c".
            all.push_back(d + "|" + t + "|" + r);
        });
    return all;
}

std::string WindowTest::spoofFile() const { return readFile("spoofs.txt"); }

void WindowTest::writeSpoofFile(const std::string& bytes) const { writeFile("spoofs.txt", bytes); }

bool WindowTest::closeMainWindow() {
    Form1->close();
    // A close the window does not carry out leaves it visible, so the result is false.
    return !Form1->isVisible();
}

void WindowTest::withModalDialog(const std::function<void()>& open,
                                 const std::function<void(QWidget*)>& whileOpen) {
    bool ran = false;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    poll.setInterval(10);
    // open() blocks in the dialog's own event loop, so this timer fires inside it every 10 ms
    // until a modal widget appears or kWindowWaitMs has passed.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog && waited.elapsed() < kWindowWaitMs) return;
        poll.stop();
        if (!dialog) return;
        ran = true;
        whileOpen(dialog);
        // The active modal widget is read again after whileOpen, which may have closed the dialog
        // or opened another. A QDialog still showing is rejected so that open() returns.
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) open->reject();
    });
    poll.start();
    open();
    // The timer is stopped again in case open() returned before it found any dialog.
    poll.stop();
    EXPECT_TRUE(ran) << "no modal dialog was shown";
}

}  // namespace quillo::test

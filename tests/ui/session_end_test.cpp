// The end of a session, seen from outside: the quillo program runs on an Xvfb display of the
// suite's, a click and some typing add an entry as a user would, and a signal ends the run.

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include "tests/support/files.h"
#include "tests/support/other_user.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_display.h"

namespace quillo::test {
namespace {

// Upper bounds for a slow, busy machine, never measures.
constexpr auto kWindowWait = std::chrono::seconds(60);
constexpr auto kEndWait = std::chrono::seconds(60);

const std::string kKept = "kept;http://kept.example/;http://ref.example/\r\n";
const std::string kAddedTarget = "http://added.example/page";

// Points inside the windows' client areas, as they are laid out: the main window's "Add", and
// the Add/Edit dialog's target field, OK and Cancel.
constexpr int kAddButton[] = {226 + 37, 64 + 12};
constexpr int kTargetField[] = {104 + 200, 72 + 10};
constexpr int kOkButton[] = {176 + 37, 152 + 12};
constexpr int kCancelButton[] = {312 + 37, 152 + 12};

class SessionEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new XvfbDisplay; }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(::mkdir(folder.file("runtime").c_str(), 0700), 0);
        x_ = std::make_unique<XSession>(display_->name());
        focusDisplay_ = XOpenDisplay(display_->name().c_str());
        ASSERT_NE(focusDisplay_, nullptr);
    }
    void TearDown() override {
        if (quillo_.state() != QProcess::NotRunning) {
            quillo_.kill();
            quillo_.waitForFinished();
        }
        XCloseDisplay(focusDisplay_);
    }

    // Starts quillo in the test's folder on the suite's display; `asOtherUser` runs it as the
    // other user of other_user.h, for whom permission bits hold (as for anyone but root).
    void startQuillo(bool asOtherUser = false) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(display_->name()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder.file("runtime")));
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_SCALE_FACTOR");
        quillo_.setProcessEnvironment(environment);
        quillo_.setWorkingDirectory(QString::fromStdString(folder.path()));
        const bool otherUser = asOtherUser && canActAsOtherUser();
        if (otherUser) {
            for (const char* name : {"", "/runtime", "/spoofs.txt"})
                ASSERT_EQ(::chown((folder.path() + name).c_str(), kOtherUid, kOtherGid), 0);
        }
        // Quillo leaves alone a signal it was started with ignored, as a shell ignores SIGINT
        // for what it starts in the background (this test, maybe): it starts here as from a
        // desktop or a terminal, with each signal doing what it does by default.
        quillo_.setChildProcessModifier([otherUser] {
            for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::signal(signal, SIG_DFL);
            if (otherUser && !becomeOtherUser(Permissions::apply)) ::_exit(126);
        });
        quillo_.start(kQuilloPath, {});
        ASSERT_TRUE(quillo_.waitForStarted());
    }

    // The shown window of quillo's whose title begins with `title`, once there is one.
    std::optional<TopWindow> windowTitled(const std::string& title) {
        std::optional<TopWindow> found;
        waitUntil(
            [&] {
                for (const TopWindow& window : x_->windowsOf(quillo_.processId()))
                    if (window.title.rfind(title, 0) == 0) found = window;
                return found.has_value();
            },
            kWindowWait);
        return found;
    }

    bool isShown(const std::string& title) {
        for (const TopWindow& window : x_->windowsOf(quillo_.processId()))
            if (window.title.rfind(title, 0) == 0) return true;
        return false;
    }

    // The window titled `title` once it has the keyboard focus: Qt has activated it then (the
    // main window has read the file), and the keys typed next go to it.
    std::optional<TopWindow> focusedWindow(const std::string& title) {
        std::optional<TopWindow> window = windowTitled(title);
        if (!window) return window;
        const bool focused = waitUntil(
            [&] {
                Window focus = 0;
                int revert = 0;
                XGetInputFocus(focusDisplay_, &focus, &revert);
                return focus == window->id;
            },
            kWindowWait);
        if (!focused) window.reset();
        return window;
    }

    // "Add", the target typed into the dialog, then OK (or Cancel), as a user does it.
    void addEntry(const std::string& target, bool ok = true) {
        const std::optional<TopWindow> main = focusedWindow("Quillo v ");
        ASSERT_TRUE(main) << "the main window was not shown and activated";
        x_->click(main->x + kAddButton[0], main->y + kAddButton[1]);
        const std::optional<TopWindow> dialog = focusedWindow(" Add /Edit");
        ASSERT_TRUE(dialog) << "Add opened no dialog, or it was not activated";
        x_->click(dialog->x + kTargetField[0], dialog->y + kTargetField[1]);
        x_->type(target);
        const int* button = ok ? kOkButton : kCancelButton;
        x_->click(dialog->x + button[0], dialog->y + button[1]);
        ASSERT_TRUE(waitUntil([&] { return !isShown(" Add /Edit"); }, kWindowWait));
    }

    // Sends `signal` and waits for the end; the exit status, or -1 when it did not end by
    // itself with one.
    int endWith(int signal) {
        ::kill(static_cast<pid_t>(quillo_.processId()), signal);
        if (!waitUntil([&] { return quillo_.waitForFinished(50); }, kEndWait)) return -1;
        errors_ = quillo_.readAllStandardError().toStdString();
        return quillo_.exitStatus() == QProcess::NormalExit ? quillo_.exitCode() : -1;
    }

    // What quillo itself said on standard error (Qt's and the libraries' lines left out).
    std::string quillosLines() const {
        std::string said;
        size_t start = 0;
        while (start < errors_.size()) {
            size_t end = errors_.find('\n', start);
            if (end == std::string::npos) end = errors_.size();
            if (errors_.compare(start, 8, "quillo: ") == 0)
                said += errors_.substr(start, end - start) + "\n";
            start = end + 1;
        }
        return said;
    }

    TempFolder folder;
    QProcess quillo_;
    std::string errors_;
    std::unique_ptr<XSession> x_;
    Display* focusDisplay_ = nullptr;
    static XvfbDisplay* display_;
};

XvfbDisplay* SessionEndTest::display_ = nullptr;

TEST_F(SessionEndTest, EachEndSignalAfterAnAddSavesTheEntry) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal));
        writeFile(folder.file("spoofs.txt"), kKept);
        startQuillo();
        addEntry(kAddedTarget);
        EXPECT_EQ(endWith(signal), 0) << errors_;
        EXPECT_EQ(quillosLines(), "");
        EXPECT_EQ(readFile(folder.file("spoofs.txt")),
                  kKept + "added;" + kAddedTarget + ";" + kAddedTarget + "\r\n");
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"runtime", "spoofs.txt"}));
    }
}

// The file is left alone: not replaced, not touched.
TEST_F(SessionEndTest, ASigtermWithNothingChangedWritesNothing) {
    writeFile(folder.file("spoofs.txt"), kKept);
    struct stat before;
    ASSERT_EQ(::stat(folder.file("spoofs.txt").c_str(), &before), 0);
    startQuillo();
    addEntry("typed, then cancelled", false);
    EXPECT_EQ(endWith(SIGTERM), 0) << errors_;
    EXPECT_EQ(quillosLines(), "");
    struct stat after;
    ASSERT_EQ(::stat(folder.file("spoofs.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(readFile(folder.file("spoofs.txt")), kKept);
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"runtime", "spoofs.txt"}));
}

// No one can answer a message box at logout: the failure is said on standard error, the run
// ends with status 1, and the file is whole.
TEST_F(SessionEndTest, ASigtermWhileTheFileIsReadOnlyKeepsItWholeAndSaysSo) {
    writeFile(folder.file("spoofs.txt"), kKept);
    ASSERT_EQ(::chmod(folder.file("spoofs.txt").c_str(), 0444), 0);
    startQuillo(true);
    addEntry(kAddedTarget);
    EXPECT_EQ(endWith(SIGTERM), 1) << errors_;
    EXPECT_EQ(quillosLines(),
              "quillo: Cannot create file spoofs.txt. The entries were not saved, and spoofs.txt "
              "keeps what it held.\n");
    EXPECT_EQ(readFile(folder.file("spoofs.txt")), kKept);
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"runtime", "spoofs.txt"}));
}

}  // namespace
}  // namespace quillo::test

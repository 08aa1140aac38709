#include <fcntl.h>

#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "commands/command_line.h"
#include "commands/usage.h"
#include "ui/Unit1.h"
#include "ui/display_start.h"
#include "ui/quillo_application.h"
#include "ui/session_end.h"
#include "ui/windows.h"

// Descriptors 0 to 2 that Quillo was started without are opened on /dev/null, so that no file,
// socket or pipe Quillo opens later takes their numbers and meets what is meant for them.
static void openStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            return;
}

int main(int argc, char** argv) {
    openStandardDescriptors();
    if (std::optional<int> status = quillo::commands::answerInformationOptions(argc, argv))
        return *status;
    if (std::optional<int> status = quillo::commands::runCommand(argc, argv)) {
        // A command has said all it says, flushed, and closed its connections; what is left to
        // tear down at exit is Qt's, QtDBus's connection thread among it, which once kept a
        // finished check waiting for good.
        std::fflush(nullptr);
        std::_Exit(*status);
    }
    quillo::ui::sayInOneLineWhenNoDisplay();
    quillo::ui::QuilloApplication application(argc, argv);
    quillo::ui::displayStarted();
    // Qt has taken the options it knows; anything left is not Quillo's either.
    if (argc > 1) return quillo::commands::refuseArguments(argv[1]);
    createMainWindow();
    new quillo::ui::SessionEnd(Form1);  // the window's, from now until its end
    Form1->show();
    Form1->activateWindow();
    // What the first picture of the main window does not need waits for the event loop's
    // first turn, which comes long before anyone can press a button of the window.
    QTimer::singleShot(0, [] {
        quillo::ui::QuilloApplication::setIcon();
        createDialogs();
    });
    const int result = application.exec();
    destroyWindows();
    return result;
}

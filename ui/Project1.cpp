#include <QTimer>

#include "ui/Unit1.h"
#include "ui/command_line.h"
#include "ui/quillo_application.h"
#include "ui/windows.h"

int main(int argc, char** argv) {
    if (std::optional<int> status = quillo::ui::answerInformationOptions(argc, argv))
        return *status;
    quillo::ui::QuilloApplication application(argc, argv);
    createMainWindow();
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

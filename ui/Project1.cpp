#include "ui/Unit1.h"
#include "ui/command_line.h"
#include "ui/quillo_application.h"
#include "ui/windows.h"

int main(int argc, char** argv) {
    if (std::optional<int> status = quillo::ui::answerInformationOptions(argc, argv))
        return *status;
    quillo::ui::QuilloApplication application(argc, argv);
    createWindows();
    Form1->show();
    Form1->activateWindow();
    const int result = application.exec();
    destroyWindows();
    return result;
}

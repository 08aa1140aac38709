#include "ui/Unit1.h"
#include "ui/quillo_application.h"
#include "ui/windows.h"

int main(int argc, char** argv) {
    quillo::ui::QuilloApplication application(argc, argv);
    createWindows();
    Form1->show();
    Form1->activateWindow();
    const int result = application.exec();
    destroyWindows();
    return result;
}

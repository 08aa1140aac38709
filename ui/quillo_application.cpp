/*
 * The application object, named after the executable. A std::exception that escapes event delivery
 * is caught in notify(), shown through showException(), and the event is reported as not handled
 * while the run goes on.
 */
#include "ui/quillo_application.h"

#include "ui/app_icon.h"
#include "ui/exception_handler.h"

namespace quillo::ui {

QuilloApplication::QuilloApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(applicationTitle());
}

void QuilloApplication::setIcon() { setWindowIcon(appIcon()); }

bool QuilloApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showException(error);
    }
    // Reached only after a caught exception; the event counts as not handled.
    return false;
}

}  // namespace quillo::ui

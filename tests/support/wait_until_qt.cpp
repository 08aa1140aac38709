// The Qt half of wait_until.h, in the library of the programs that link Qt.

#include <QCoreApplication>

#include "tests/support/wait_until.h"

namespace quillo::test {

// As QTest::qWaitFor does between its looks.
void runQtEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace quillo::test

#pragma once

#include <QApplication>

namespace quillo::ui {

// The application object. Event handlers run inside runHandler(); should an exception still
// reach the event loop, it is shown here instead of ending the run.
class QuilloApplication final : public QApplication {
    Q_OBJECT
public:
    QuilloApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quillo::ui

#pragma once

#include <QApplication>

namespace quillo::ui {

// The application object. Event handlers run inside runHandler(); should an exception still
// reach the event loop, it is shown here instead of ending the run.
class QuilloApplication final : public QApplication {
    Q_OBJECT
public:
    QuilloApplication(int& argc, char** argv);
    // Gives every window the program's icon (drawn, so it costs a little: the program sets
    // it once its main window is on screen).
    static void setIcon();
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quillo::ui

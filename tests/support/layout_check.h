#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

namespace quillo::test {

// One row of a window's control table, as the window was designed: the caption, the place and
// size inside the client area. A label sizes itself to its text, so only its place is given.
struct ControlRow {
    const char* name;
    QWidget* control;
    QString caption;
    QRect bounds;  // a label's width and height are left at 0
};

// Checks each row against the control, reporting by name.
void expectControls(const std::vector<ControlRow>& rows);

// The controls of `window` that Tab reaches, in order, starting at `first`.
std::vector<QWidget*> tabChain(QWidget* window, QWidget* first);

}  // namespace quillo::test

#include "ui/form_parts.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace quillo::ui {

namespace {
constexpr int kFrameBorder = 4;
constexpr int kTitleBar = 19;
}  // namespace

QFont formFont() {
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    return font;
}

QFont captionFont() {
    QFont font("MS Sans Serif");
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

void placeWindow(QWidget* window, const QRect& outerBounds) {
    window->move(outerBounds.topLeft());
    window->resize(outerBounds.width() - 2 * kFrameBorder,
                   outerBounds.height() - 2 * kFrameBorder - kTitleBar);
}

PushButton::PushButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setAutoDefault(false);
    setDefault(false);
    setCursor(Qt::ArrowCursor);
}

void PushButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

FormDialog::FormDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFont(formFont());
    setSizeGripEnabled(false);
}

void FormDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->ignore();  // no default or cancel button: these press nothing
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

}  // namespace quillo::ui

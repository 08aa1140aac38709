#pragma once

#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRect>

namespace quillo::ui {

// QLineEdit cuts its text at 32,767 characters unless told otherwise; Quillo's texts have no
// limit of their own.
constexpr int kNoLengthLimit = 0x7fffffff;

// The look the three windows share: "MS Sans Serif" (Qt picks the nearest font) at 11 pixels
// for controls, 13 pixels bold for the captions of fields.
QFont formFont();
QFont captionFont();

// Places a window by its outer bounds as laid out (with a classic frame of 4 pixels a side and
// a 19-pixel title bar); the window manager adds a frame of its own around the client area.
// The window keeps that place where it lies inside the work area of its screen, and is moved
// inside where it does not (a small screen, or one scaled up: at a scale of 2 a 1600x1000
// screen is 800x500 of these pixels).
void placeWindow(QWidget* window, const QRect& outerBounds);

// `outerBounds` moved inside `workArea` as little as it takes; to the area's top left corner
// along a side where the window is larger than the area.
QRect boundsInside(const QRect& outerBounds, const QRect& workArea);

// A push button that Enter and Space press only while it has the focus; it is never a
// default button, so Enter in a field presses nothing.
class PushButton final : public QPushButton {
    Q_OBJECT
public:
    PushButton(const QString& caption, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A label that works as a link: it reports a click of the left mouse button. It takes no
// focus, so Tab passes it by and no key opens it. Assistive technologies see a link named by
// its text, whose press action clicks it.
class ClickLabel final : public QLabel {
    Q_OBJECT
public:
    ClickLabel(const QString& text, QWidget* parent);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A dialog that Escape does not close and Enter does not accept; it is hidden, not destroyed,
// when it closes, so its fields keep their text between showings.
class FormDialog : public QDialog {
    Q_OBJECT
public:
    explicit FormDialog(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace quillo::ui

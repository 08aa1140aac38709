/*
 * Holds the pieces the forms share: fonts, placement inside a screen's work area, a button that
 * Enter presses only while it has the focus, a clickable label exposed as a link, and a dialog
 * that ignores Escape and Enter. placeWindow() picks a screen and clamps the outer rectangle with
 * boundsInside(). It then moves the window and sizes its client area by taking off the classic
 * frame and title bar. The first ClickLabel built installs the accessibility factory for all of
 * them.
 */
#include "ui/form_parts.h"

#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

namespace quillo::ui {

namespace {
// Pixels of classic frame on each side that the laid-out outer bounds include.
constexpr int kFrameBorder = 4;
// Height of the classic title bar, taken off the outer height along with the top and bottom
// borders.
constexpr int kTitleBar = 19;

// What assistive technologies see of a ClickLabel: a link named by its text, whose press
// action clicks it.
class LinkAccessible final : public QAccessibleWidget {
public:
    explicit LinkAccessible(ClickLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        // An explicit accessible name wins; otherwise the label's shown text names the link.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction())
            emit static_cast<ClickLabel*>(widget())->clicked();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* linkAccessible(const QString&, QObject* object) {
    // The factory is asked about every object; returning null for anything else leaves other
    // widgets to Qt's own interfaces.
    if (auto* label = qobject_cast<ClickLabel*>(object)) return new LinkAccessible(label);
    return nullptr;
}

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

// The screen is the one the laid-out place lies on, else the primary screen.
void placeWindow(QWidget* window, const QRect& outerBounds) {
    const QScreen* screen = QGuiApplication::screenAt(outerBounds.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect placed =
        screen ? boundsInside(outerBounds, screen->availableGeometry()) : outerBounds;
    window->move(placed.topLeft());
    // Example: outer bounds of 400x300 give a client area of 392x273 (400 - 8, and 300 - 8 - 19).
    window->resize(outerBounds.width() - 2 * kFrameBorder,
                   outerBounds.height() - 2 * kFrameBorder - kTitleBar);
}

QRect boundsInside(const QRect& outerBounds, const QRect& workArea) {
    QRect placed = outerBounds;
    // Example: in an area 800 pixels wide starting at x 0, a 200-wide window at x 700 has its
    // right edge at 899, so it moves to x 600. Right and bottom are clamped before left and top,
    // so an oversized window ends at the area's top left.
    if (placed.right() > workArea.right()) placed.moveRight(workArea.right());
    if (placed.bottom() > workArea.bottom()) placed.moveBottom(workArea.bottom());
    if (placed.left() < workArea.left()) placed.moveLeft(workArea.left());
    if (placed.top() < workArea.top()) placed.moveTop(workArea.top());
    return placed;
}

PushButton::PushButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    // With neither flag set, Enter typed in a dialog field never presses this button.
    setAutoDefault(false);
    setDefault(false);
    setCursor(Qt::ArrowCursor);
}

void PushButton::keyPressEvent(QKeyEvent* event) {
    // Enter with the focus clicks at once; Space and every other key go to QPushButton's own
    // handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setFocusPolicy(Qt::NoFocus);
    // A function-local static is initialised once per process, so only the first ClickLabel
    // installs the factory.
    static const bool accessibleAsLink = (QAccessible::installFactory(linkAccessible), true);
    (void)accessibleAsLink;
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release inside the label counts, so moving off the label before releasing cancels the
    // click.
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

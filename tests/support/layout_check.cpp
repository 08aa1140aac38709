/*
 * Test helpers that compare widgets with a designed control table and walk a window's Tab order.
 */
#include "tests/support/layout_check.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>

namespace quillo::test {
namespace {

// Only buttons and labels have a caption here; any other widget yields an empty QString, so its
// row must give an empty caption.
QString captionOf(QWidget* control) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    return QString();
}

}  // namespace

void expectControls(const std::vector<ControlRow>& rows) {
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(captionOf(row.control), row.caption);
        // A label's row holds no size, so a label is checked at its place and must have taken its
        // own size hint.
        if (qobject_cast<QLabel*>(row.control)) {
            EXPECT_EQ(row.control->pos(), row.bounds.topLeft());
            EXPECT_EQ(row.control->size(), row.control->sizeHint());
        } else {
            EXPECT_EQ(row.control->geometry(), row.bounds);
        }
    }
}

std::vector<QWidget*> tabChain(QWidget* window, QWidget* first) {
    std::vector<QWidget*> chain;
    QWidget* at = first;
    // Goes once around the focus chain from first, keeping enabled direct children of window that
    // accept Tab focus. The cap of 40 ends the walk if the chain never returns to first.
    do {
        if (at->parentWidget() == window && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus))
            chain.push_back(at);
        at = at->nextInFocusChain();
    } while (at != first && chain.size() < 40);
    return chain;
}

}  // namespace quillo::test

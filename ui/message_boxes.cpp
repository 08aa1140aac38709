#include "ui/message_boxes.h"

#include <QMessageBox>

namespace quillo::ui {

#ifdef QUILLO_TEST_HOOKS
namespace {

MessageSink& sink() {
    static MessageSink current;
    return current;
}

}  // namespace

MessageSink setMessageSink(MessageSink replacement) {
    MessageSink previous = std::move(sink());
    sink() = std::move(replacement);
    return previous;
}
#endif

void showMessage(QWidget* parent, MessageKind kind, const QString& caption, const QString& text) {
#ifdef QUILLO_TEST_HOOKS
    if (sink()) {
        sink()(kind, caption, text);
        return;
    }
#endif
    QMessageBox box(
        kind == MessageKind::Information ? QMessageBox::Information : QMessageBox::Critical,
        caption, text, QMessageBox::Ok, parent);
    // The text may hold a path or an entry's bytes: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace quillo::ui

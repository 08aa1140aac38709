#include "ui/message_boxes.h"

#include <QMessageBox>

namespace quillo::ui {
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

void showMessage(QWidget* parent, MessageKind kind, const QString& caption, const QString& text) {
    if (sink()) {
        sink()(kind, caption, text);
        return;
    }
    QMessageBox box(
        kind == MessageKind::Information ? QMessageBox::Information : QMessageBox::Critical,
        caption, text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace quillo::ui

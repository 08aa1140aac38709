/*
 * Turns exceptions from event handlers into a stop message box. runHandler() calls the handler and
 * passes any std::exception to showException(). showException() captions the box with a title
 * taken from the executable's file name and ends the text with a full stop where needed.
 * Exceptions not derived from std::exception are not caught here.
 */
#include "ui/exception_handler.h"

#include <QApplication>
#include <QFileInfo>

#include "ui/message_boxes.h"
#include "ui/text_bytes.h"

namespace quillo::ui {

QString titleFromExecutable(const QString& path) {
    QString name = QFileInfo(path).fileName();
    // Example: "quillo.bin" becomes "quillo"; a name with no dot is kept whole.
    name.truncate(name.indexOf('.') < 0 ? name.size() : name.indexOf('.'));
    if (name.isEmpty()) return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString applicationTitle() { return titleFromExecutable(QCoreApplication::applicationFilePath()); }

QString errorText(const QString& message) {
    // Example: "file missing" becomes "file missing.", while "done!" and "(none)" stay as they
    // are, since '!' and ')' sort below '.'. An empty message stays empty.
    if (!message.isEmpty() && message.back() > QChar('.')) return message + '.';
    return message;
}

void showException(const std::exception& error) {
    showMessage(QApplication::activeWindow(), MessageKind::Stop, applicationTitle(),
                errorText(toText(error.what())));
}

bool runHandler(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        showException(error);
    }
    return false;
}

}  // namespace quillo::ui

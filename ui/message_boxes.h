#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace quillo::ui {

enum class MessageKind { Information, Stop };

// Shows a modal message box with one OK button and returns when the user has closed it.
// Information boxes are captioned "Information"; stop boxes carry the caption given. The
// text is shown as it is, never as markup.
void showMessage(QWidget* parent, MessageKind kind, const QString& caption, const QString& text);

#ifdef QUILLO_TEST_HOOKS
// Tests may take the messages instead of boxes being shown (only a build with the tests can).
// Returns the sink it replaces.
using MessageSink = std::function<void(MessageKind, const QString& caption, const QString& text)>;
MessageSink setMessageSink(MessageSink sink);
#endif

}  // namespace quillo::ui

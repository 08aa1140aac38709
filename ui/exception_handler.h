#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace quillo::ui {

// The application's title: the executable's name without its folder and without everything
// from its first "."; first letter upper case, the others lower case ("quillo" -> "Quillo").
QString applicationTitle();
QString titleFromExecutable(const QString& path);

// The text shown for an error: its message, with a full stop added when the last character
// sorts after ".".
QString errorText(const QString& message);

// The default handler: shows the error in a stop box captioned with the application title.
// The run goes on, and nothing the failed handler did is undone.
void showException(const std::exception& error);

// Runs an event handler; an exception that leaves it goes to the default handler. Returns
// whether the handler finished without one.
bool runHandler(const std::function<void()>& handler);

// A slot that runs `handler` through runHandler(), for connecting a control's signal.
template <typename Handler>
auto handled(Handler handler) {
    return [handler] { runHandler(handler); };
}

}  // namespace quillo::ui

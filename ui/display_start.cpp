/*
 * Installs a Qt message handler for the time before the display opens. A fatal message becomes one
 * line on standard error naming the missing or unopenable display, and the process exits with
 * status 1 instead of aborting. Messages from categories starting with "qt.qpa." are dropped, and
 * all other messages go on to the handler that was installed before. displayStarted() puts that
 * earlier handler back.
 */
#include "ui/display_start.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace quillo::ui {
namespace {

// The handler that sayInOneLineWhenNoDisplay() replaced; it receives the passed-on messages and is
// reinstalled by displayStarted().
QtMessageHandler qtHandler = nullptr;

// The platform plugins' own account of the failure: the line below says it instead.
bool fromThePlatformPlugins(const QMessageLogContext& context) {
    return context.category && std::strncmp(context.category, "qt.qpa.", 7) == 0;
}

void whileStarting(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        // An unset variable and an empty one both count as no display; when DISPLAY is set it is
        // the one named, else WAYLAND_DISPLAY.
        if ((!display || !*display) && (!wayland || !*wayland))
            std::fputs("quillo: there is no display to show the window on (neither DISPLAY nor "
                       "WAYLAND_DISPLAY is set)\n",
                       stderr);
        else
            std::fprintf(stderr, "quillo: cannot open the display %s\n",
                         display && *display ? display : wayland);
        // _exit skips the usual flushing of streams at exit, so stderr is flushed by hand first.
        std::fflush(stderr);
        ::_exit(1);
    }
    if (fromThePlatformPlugins(context)) return;
    if (qtHandler) qtHandler(type, context, message);
}

}  // namespace

void sayInOneLineWhenNoDisplay() { qtHandler = qInstallMessageHandler(whileStarting); }

void displayStarted() { qInstallMessageHandler(qtHandler); }

}  // namespace quillo::ui

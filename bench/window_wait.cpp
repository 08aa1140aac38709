// Starts a program on the X display in $DISPLAY and prints the milliseconds from the start
// of the process to its first top-level window being mapped; then ends the program. It waits
// at most 30 seconds, or the given number.
//   window_wait [--wait=SECONDS] PROGRAM [ARGS...]
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    int waitSeconds = 30;
    if (argc > 1 && std::strncmp(argv[1], "--wait=", 7) == 0) {
        waitSeconds = std::atoi(argv[1] + 7);
        ++argv;
        --argc;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_wait [--wait=SECONDS] PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_wait: no display\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    const auto deadline = start + std::chrono::seconds(waitSeconds);
    double elapsed = -1;
    while (elapsed < 0 && std::chrono::steady_clock::now() < deadline) {
        if (!XPending(display)) {
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect)
            elapsed =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    if (elapsed < 0) return 1;
    std::printf("%.3f\n", elapsed);
    return 0;
}

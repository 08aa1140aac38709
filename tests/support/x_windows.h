#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;  // Xlib's Display

namespace quillo::test {

// What a test sees of the top-level windows on an X display (there is no window manager under
// Xvfb, so they are the root window's children), and the user input it can fake there.

struct TopWindow {
    unsigned long id = 0;
    std::string title;  // _NET_WM_NAME, else WM_NAME
    pid_t pid = -1;     // _NET_WM_PID
    int x = 0, y = 0, width = 0, height = 0;
};

// What a window shows, as the screen has it: its pixels row by row, each 0xRRGGBB.
struct WindowPixels {
    int width = 0, height = 0;  // 0: the window could not be read (it has gone)
    std::vector<uint32_t> rgb;

    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

class XSession {
public:
    // Raises std::runtime_error when the display cannot be opened.
    explicit XSession(const std::string& display);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // The shown top-level windows whose _NET_WM_PID is `pid`.
    std::vector<TopWindow> windowsOf(pid_t pid);
    // Every shown top-level window, whoever made it.
    std::vector<TopWindow> shownWindows();
    // A left click at a point of the screen, as the mouse would give it (XTest).
    void click(int x, int y);
    // Presses the keys named (X keysym names, "Control_L", "l") together, then lets go.
    void pressKeys(const std::vector<std::string>& keys);
    // Types printable ASCII text on the keyboard, with Shift where a character needs it.
    void type(const std::string& text);
    // The pixels the window shows now.
    WindowPixels pixelsOf(unsigned long window);
    // Asks a window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    void askToClose(unsigned long window);

private:
    _XDisplay* display_;
};

}  // namespace quillo::test

#include "bench/held_display.h"

#include <X11/Xlib.h>

bool holdDisplayAsADesktopDoes(const std::string& display) {
    // Never closed: the program's end closes it.
    static Display* const held = XOpenDisplay(display.c_str());
    return held != nullptr;
}

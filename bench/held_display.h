#pragma once

#include <string>

// A desktop's X server is held all session by its window manager and Quillo's own window, so it
// never resets there. Where a bench's windows are offscreen, Xvfb would reset after each run's
// last browser window and drop what its first GTK client set up (GTK's GL visuals on the root
// window): each cold spoof would pay for that anew, where a desktop pays once a session. This
// holds a connection to `display` until the program ends, as a desktop does; false when the
// display cannot be opened.
bool holdDisplayAsADesktopDoes(const std::string& display);

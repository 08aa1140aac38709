#pragma once

#include <gio/gio.h>

namespace quillo {

// The helper's one way in: the OpenSpoof method (see browse/helper_bus.h), exported on a
// D-Bus connection, the session bus or Quillo's private one. Each call opens the spoof in a
// new window and answers once the window exists; a request it cannot take (a header block
// that is not whole header lines, a target holding a line break or NUL) is answered with the
// error and opens nothing. `opened` is told after each window opened, if given.
// Returns the registration's id (0 with `error` set when it failed).
guint exportSpoofService(GDBusConnection* connection, void (*opened)(gpointer), gpointer data,
                         GError** error);

}  // namespace quillo

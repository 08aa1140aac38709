#pragma once

#include <sys/types.h>

namespace quillo {

// Collects the exit status of a child that Quillo never waits for (a browser helper, which
// outlives the spoof that started it) once it ends, from the event loop, so that it does not
// stay behind as a zombie. Needs a QCoreApplication; without one, or without pidfd support,
// the child is collected by whoever inherits it when Quillo ends.
void reapWhenEnded(pid_t child);

}  // namespace quillo

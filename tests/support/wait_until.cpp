/*
 * Runs each event already pending on the default GLib main context without blocking, stopping once
 * an iteration dispatches nothing.
 */
#include "tests/support/wait_until.h"

#include <glib.h>

namespace quillo::test {

void runGlibEvents() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace quillo::test

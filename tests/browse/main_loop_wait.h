#pragma once

#include <glib.h>

#include <chrono>

#include "tests/support/wait_until.h"

namespace quillo::test {

// Runs this thread's GLib main loop (GTK's, WebKit's) until `condition` holds; bounded, for a
// slow machine.
template <typename Condition>
bool iterateUntil(Condition condition) {
    return waitUntil(
        [&] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            return condition();
        },
        std::chrono::seconds(60));
}

}  // namespace quillo::test

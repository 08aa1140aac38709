/*
 * Forwards SIGINT, SIGTERM and SIGHUP through GLib's main loop to a stop callback, with one source
 * per signal whose Watch points back at its owner. The first signal is stored and passed to stop.
 * Any later one exits at once with 128 plus the first signal's number.
 */
#include "commands/termination_signals.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

namespace quillo::commands {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> stop) : stop_(std::move(stop)) {
    for (int i = 0; i < 3; ++i) {
        watches_[i] = {this, kSignals[i]};
        sources_[i] = g_unix_signal_add(kSignals[i], &TerminationSignals::told, &watches_[i]);
    }
}

TerminationSignals::~TerminationSignals() {
    for (unsigned source : sources_)
        if (source) g_source_remove(source);
}

int TerminationSignals::told(void* data) {
    auto* watch = static_cast<Watch*>(data);
    TerminationSignals& owner = *watch->owner;
    // After a SIGINT, a later SIGTERM exits with 130.
    if (owner.signal_ != 0) ::_exit(128 + owner.signal_);
    owner.signal_ = watch->signal;
    owner.stop_(watch->signal);
    return G_SOURCE_CONTINUE;
}

const char* TerminationSignals::nameOf(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace quillo::commands

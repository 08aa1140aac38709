#include "base/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace quillo {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe from the signal handler to the event loop, and what each signal did before. The pipe
// is made once and stays open: another thread may be running the handler while the signals are
// given back, and its write must not meet a descriptor reused since.
int signalReader = -1;
int signalWriter = -1;
struct sigaction previousActions[std::size(kEndSignals)];
bool caught[std::size(kEndSignals)];

// Runs in the signal handler: only a write, which is safe there, and errno kept as it was.
void writeSignalNumber(int signal) {
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(signalWriter, &number, 1);
    errno = savedErrno;
}

}  // namespace

EndSignals::EndSignals() {
    if (signalReader < 0) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
        signalReader = ends[0];
        signalWriter = ends[1];
    }
    struct sigaction action = {};
    action.sa_handler = writeSignalNumber;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kEndSignals); ++i)
        caught[i] = ::sigaction(kEndSignals[i], nullptr, &previousActions[i]) == 0 &&
                    previousActions[i].sa_handler != SIG_IGN &&
                    ::sigaction(kEndSignals[i], &action, nullptr) == 0;
}

int EndSignals::readEnd() const { return signalReader; }

int EndSignals::take() {
    unsigned char number = 0;
    ssize_t n;
    do {
        n = ::read(signalReader, &number, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1 ? number : 0;
}

void EndSignals::release() {
    for (size_t i = 0; i < std::size(kEndSignals); ++i) {
        if (caught[i]) ::sigaction(kEndSignals[i], &previousActions[i], nullptr);
        caught[i] = false;
    }
}

const char* EndSignals::nameOf(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        default: return "a signal";
    }
}

}  // namespace quillo

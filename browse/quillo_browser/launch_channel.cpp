/*
 * Reads the launcher's request from its socket until the sender closes, then writes back one
 * answer line. Reading and writing are each bounded in time, and a failed read is reported as a
 * text in `problem`.
 */
#include "browse/quillo_browser/launch_channel.h"

#include "browse/helper_channel.h"

namespace quillo {
namespace {

// A launcher that has stopped reading does not hold the helper up longer than this.
constexpr auto kAnswerWait = std::chrono::seconds(5);

}  // namespace

ReceivedRequest receiveRequest(int fd, size_t limit, std::chrono::milliseconds wait) {
    ReceivedRequest received;
    // Always false, so the content never ends the read early: only close, `limit`, `wait` or a
    // failure do.
    const auto untilClosed = [](const std::string&) { return false; };
    switch (readUntil(fd, std::chrono::steady_clock::now() + wait, limit, received.bytes,
                      untilClosed)) {
        // Both leave `problem` empty, so the bytes read count as the whole request.
        case ReadEnd::Closed:
        case ReadEnd::Enough:
            break;
        case ReadEnd::TimedOut:
            received.problem = "The request did not come in time";
            break;
        case ReadEnd::TooLong:
            received.problem = "The request is too long";
            break;
        case ReadEnd::Failed:
            received.problem = "The request could not be read";
            break;
    }
    return received;
}

void sendAnswer(int fd, const std::string& line) {
    // The result of writeAll is dropped, and the write stops at kAnswerWait from now.
    writeAll(fd, line + '\n', std::chrono::steady_clock::now() + kAnswerWait);
}

}  // namespace quillo

#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace quillo {

// Both sides of a conversation with a browser helper (see helper_protocol.h): the request goes
// out, answer lines come back. Every wait ends at a deadline.

using Deadline = std::chrono::steady_clock::time_point;

// Writes all of `bytes`, giving up at the deadline (a reader that stops reading must not hold
// the writer up) or when the other side has gone. Returns whether everything was written.
bool writeAll(int fd, const std::string& bytes, Deadline deadline);

// How a bounded read ended.
enum class ReadEnd { Enough, Closed, TooLong, TimedOut, Failed };

// Appends what arrives on `fd` to `bytes` until `enough(bytes)` holds, the other side closes,
// more than `limit` bytes have come, or the deadline passes.
ReadEnd readUntil(int fd, Deadline deadline, size_t limit, std::string& bytes,
                  const std::function<bool(const std::string&)>& enough);

struct Answer {
    pid_t pid = -1;  // from "READY n"
    bool ready = false;
    bool timedOut = false;
    std::string error;  // the ERROR text, or why no answer came
};

// Reads answer lines until READY, ERROR, the end of the channel, or the deadline. `wait` only
// names the time allowed in the message of a timeout.
Answer awaitAnswer(int fd, Deadline deadline, std::chrono::milliseconds wait);

}  // namespace quillo

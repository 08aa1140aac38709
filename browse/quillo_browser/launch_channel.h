#pragma once

#include <chrono>
#include <string>

namespace quillo {

// The socket Quillo hands the helper at start: the request comes in on it, the one answer
// line goes back on it.

struct ReceivedRequest {
    std::string bytes;
    std::string problem;  // empty when the whole request came in
};

// Reads until the sender closes its side; gives up beyond `limit` bytes or after `wait`.
ReceivedRequest receiveRequest(int fd, size_t limit, std::chrono::milliseconds wait);

// Writes `line` and a newline. A launcher that has gone away is not an error.
void sendAnswer(int fd, const std::string& line);

}  // namespace quillo

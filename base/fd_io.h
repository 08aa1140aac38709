#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace quillo {

// Writes all of `bytes` to `fd`, through short and interrupted writes. A write past the
// file-size limit fails with EFBIG instead of ending the process (SIGXFSZ), which would leave a
// half-written file behind. False on an error, which errno names.
bool writeAll(int fd, std::string_view bytes);

// One read(2), repeated while it is interrupted.
ssize_t readSome(int fd, char* buffer, size_t size);

// Reads `fd` to its end, appending to `out`, through interrupted reads. `grew`, when given, is
// called after each read with the whole of `out` so far, to work on the bytes while they are
// still in the cache. False on an error, which errno names; what was read stays in `out`.
bool readAll(int fd, std::string& out, const std::function<void(std::string_view)>& grew = nullptr);

}  // namespace quillo

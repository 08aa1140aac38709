#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillo::test {

// Reading a recorded HTTP/1.x request head ("GET /p?q HTTP/1.1\r\nName: value\r\n...\r\n\r\n").

// The request target of the request line ("/p?q"); empty when the line is not well-formed.
std::string requestTarget(std::string_view head);

// The values of every header line called `name` (compared without regard to case), in order,
// without the blanks around them.
std::vector<std::string> headerValues(std::string_view head, std::string_view name);

}  // namespace quillo::test

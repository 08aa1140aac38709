#pragma once

#include <functional>
#include <string>

namespace quillo::test {

// The message of the QuilloError that `action` raises, or "no error".
std::string errorOf(const std::function<void()>& action);

}  // namespace quillo::test

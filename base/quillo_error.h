#pragma once

#include <stdexcept>

namespace quillo {

// The one error type of Quillo. Its message is the text the user sees.
class QuilloError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quillo

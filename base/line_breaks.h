#pragma once

#include <string_view>

namespace quillo {

// Whether `text` holds CR, LF or NUL: in a request line or a header, each would end it early
// and let the rest be read as something else. Quillo refuses such a text wherever it would go
// into a request.
inline bool holdsLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace quillo

#pragma once

#include <string>
#include <string_view>

namespace quillo {

// The byte rules shared by the target and the Referer: bytes of 128 and above become %XX
// (upper case), so what reaches the server is the text's bytes encoded exactly once, whatever
// code page spoofs.txt was written in; what is already percent-encoded is left alone. CR, LF
// and NUL would end a request line or header early: the text is refused instead, with a
// QuilloError carrying `refusal`.
std::string encodeHighBytes(std::string_view text, const char* refusal);

}  // namespace quillo

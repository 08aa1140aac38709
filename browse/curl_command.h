#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "browse/spoof_record.h"

namespace quillo {

// A request of a spoof's journey as a curl command that sends it again from a shell ("Copy as
// curl" in a window's "What was sent").

// `text` as one word of a POSIX shell, whatever its bytes: in single quotes, inside which the
// shell takes every byte as it is, each single quote of its own written '\'' (the quotes closed,
// a quote escaped, the quotes opened again).
std::string shellQuoted(std::string_view text);

// "curl --globoff -H 'Name: value' ... 'address'": `hop`'s request with every header WebKit sent
// with it (see SpoofHop::sentHeaders) but those curl writes from the address and the body itself
// (Host, Content-Length, Transfer-Encoding, Connection), its method when it is not GET, and its
// address, each word quoted by shellQuoted. curl takes the address as it is (--globoff: its
// brackets and braces are no patterns), and a header's empty value as empty (-H 'Name;'). None
// when the hop's headers are not known or its address was cut (see cappedText).
std::optional<std::string> curlCommand(const SpoofHop& hop);

}  // namespace quillo

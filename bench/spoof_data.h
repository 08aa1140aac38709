#pragma once

#include <string>

namespace quillo::bench {

// A spoofs.txt of `entries` realistic lines, about 100 bytes each.
std::string realisticSpoofFile(int entries);
// `lines` URLs, one per line, as a user would paste them into Add Many.
std::string realisticUrlList(int lines);

}  // namespace quillo::bench

#pragma once

#include <string>

namespace quillo {

// The text before the first '?', or the whole text when it holds none. Never raises: should
// the cut fail, the input comes back unchanged.
std::string StripQuery(const std::string& text) noexcept;

// A short site name for a URL ("example" for http://www.example.com/index.html), possibly
// empty. Works on bytes; letters keep their case.
std::string SiteNameFromUrl(const std::string& text);

}  // namespace quillo

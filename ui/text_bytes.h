#pragma once

#include <QString>
#include <string>

namespace quillo::ui {

// Quillo keeps every text as the bytes of spoofs.txt; the windows show them decoded as UTF-8.
// Bytes that are not UTF-8 (a file written on Windows) are shown as stand-in characters
// (U+DC80..U+DCFF, one per byte) that turn back into the same bytes, so an entry that is shown
// and stored again keeps every byte.
QString toText(const std::string& bytes);
std::string toBytes(const QString& text);

}  // namespace quillo::ui

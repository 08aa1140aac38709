#pragma once

#include <QString>

#include "catalogue/catalogue.h"

namespace quillo::ui {

// What the main window says, once, when its load has read line feeds into entries. A file
// written on Linux ends its lines in a line feed alone, which spoofs.txt does not take as a line
// end: each entry then holds the lines that follow it. The message names those entries (by
// their row in the drop-down and their description) and says how to convert the file. Empty
// when no entry holds a line feed.
QString lineFeedNotice(const Catalogue& catalogue);

}  // namespace quillo::ui

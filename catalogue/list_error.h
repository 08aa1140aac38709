#pragma once

#include <string>

#include "base/quillo_error.h"

namespace quillo {

// The platform's texts for the faults of the catalogue and the spoof file.
QuilloError listIndexOutOfBounds(long index);           // "List index out of bounds (%d)"
QuilloError unableToInsertLine();                       // "Unable to insert a line"
QuilloError cannotCreateFile(const std::string& name);  // "Cannot create file %s"
QuilloError streamWriteError();                         // "Stream write error"

}  // namespace quillo

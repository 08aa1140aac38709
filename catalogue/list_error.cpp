/*
 * Builds the QuilloError for each catalogue and spoof-file fault, with the index or file name set
 * into its text.
 */
#include "catalogue/list_error.h"

namespace quillo {

QuilloError listIndexOutOfBounds(long index) {
    return QuilloError("List index out of bounds (" + std::to_string(index) + ")");
}

QuilloError unableToInsertLine() { return QuilloError("Unable to insert a line"); }

QuilloError cannotCreateFile(const std::string& name) {
    return QuilloError("Cannot create file " + name);
}

QuilloError streamWriteError() { return QuilloError("Stream write error"); }

}  // namespace quillo

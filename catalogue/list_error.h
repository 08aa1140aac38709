#pragma once

#include <stdexcept>
#include <string>

namespace quillo {

// The one error type of Quillo. Its message is the text the user sees.
class QuilloError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QuilloError listIndexOutOfBounds(long index);           // "List index out of bounds (%d)"
QuilloError unableToInsertLine();                       // "Unable to insert a line"
QuilloError cannotCreateFile(const std::string& name);  // "Cannot create file %s"
QuilloError streamWriteError();                         // "Stream write error"

}  // namespace quillo

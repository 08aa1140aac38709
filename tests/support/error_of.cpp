/*
 * Runs an action and returns the message of any QuilloError it raises, so tests can compare error
 * text directly.
 */
#include "tests/support/error_of.h"

#include "base/quillo_error.h"

namespace quillo::test {

std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const QuilloError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace quillo::test

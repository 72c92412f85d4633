/*
 * Lets a std::logic_error escape to the caller and swallows every other exception.
 */
#include "core/errors/attempt.h"

#include <stdexcept>

namespace norvale::core {

void rethrowDefect(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::logic_error&) {
        throw;
    } catch (...) {
    }
}

} // namespace norvale::core

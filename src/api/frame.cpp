/*
 * Turns the exception being handled into an error code, for the catch block of `guarded`.
 */
#include "api/frame.h"

#include <new>

namespace Karvelonite {

KR_ErrorCode codeOfCurrentException(const Origin& origin) noexcept
{
    try {
        // Rethrows the current exception to sort it by type. Outside a catch block this would end
        // the program.
        throw;
    } catch (const kr_exception& failure) {
        // Not logged here, unlike the other kinds.
        return failure.errorCode();
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so it has to be caught first.
        origin.error("Out of memory");
        return OUTOFMEMORY;
    } catch (const std::exception& failure) {
        origin.error("Unexpected exception: ", failure.what());
    } catch (...) {
        origin.error("Unexpected exception");
    }
    return FAILED;
}

} // namespace Karvelonite

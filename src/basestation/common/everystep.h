#pragma once

#include <exception>

namespace Karvelonite {

/// Runs all the steps in turn, whichever of them fail, and then throws the first failure. A close
/// hook is not run a second time, so what it skips stays undone.
template <typename... Steps>
void runEveryStep(Steps&&... steps)
{
    std::exception_ptr firstFailure;
    const auto attempt = [&](auto& step) {
        try {
            step();
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    };
    (attempt(steps), ...);
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

} // namespace Karvelonite

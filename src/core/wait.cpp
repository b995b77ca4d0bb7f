#include "core/wait.h"

#include <ostream>

namespace Karvelonite {

void wait_with_dots(std::chrono::milliseconds duration)
{
    constexpr auto kDotInterval = 500ms;
    for (auto waited = 0ms; waited < duration; waited += kDotInterval) {
        dbg_logstream() << '.' << std::flush;
        sleep_ms(kDotInterval);
    }
    dbg_logstream() << '\n' << std::flush;
}

} // namespace Karvelonite

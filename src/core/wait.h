#pragma once

#include "core/log.h"
#include "platform/clock.h"

#include <chrono>
#include <string_view>

namespace Karvelonite {

using namespace std::chrono_literals;

inline void sleep_ms(std::chrono::milliseconds duration)
{
    platform::sleep(duration);
}

/// Waits in steps of half a second, printing a dot for each, and then ends the line.
void wait_with_dots(std::chrono::milliseconds duration);

/// How long a poll may last, and how long it sleeps between two looks (zero: it only yields).
struct Patience
{
    template <typename Rep, typename Period>
    constexpr Patience(std::chrono::duration<Rep, Period> limit, platform::Duration pause = {})
        : timeout(limit), interval(pause)
    {}

    platform::Duration timeout;
    platform::Duration interval;
};

/// Asks `isDone` until it agrees or the time is up. The last look is taken after the deadline, so
/// that a thread that was held up does not blame the hardware.
template <typename Condition>
[[nodiscard]] bool tryPollUntil(Patience patience, Condition&& isDone)
{
    const platform::TimePoint deadline = platform::now() + patience.timeout;
    for (;;) {
        const bool expired = platform::now() >= deadline;
        if (isDone())
            return true;
        if (expired)
            return false;
        if (patience.interval.count() > 0)
            platform::sleep(patience.interval);
        else
            platform::yield();
    }
}

/// As tryPollUntil(), but fails with TIMEOUT and a line that says what was `awaited`.
template <typename Condition>
void pollUntil(Patience patience, std::string_view awaited, Condition&& isDone,
               const Origin& origin = Origin{std::source_location::current()})
{
    if (!tryPollUntil(patience, isDone))
        origin.fail(TIMEOUT, "Timeout waiting for ", awaited);
}

/// How a guard puts hardware back when it ends: three tries, logged as `failure`, never throwing.
template <typename Step>
void restoreWithRetries(const Origin& origin, std::string_view failure, Step&& step) noexcept
{
    constexpr int kTries = 3;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (tolerate<std::exception>(step))
            return;
        origin.warning(failure, "; retrying...");
    }
    origin.error(failure, " after ", kTries, " retries");
}

} // namespace Karvelonite

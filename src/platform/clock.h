#pragma once

#include <chrono>
#include <ctime>

namespace Karvelonite::platform {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

/// The source of every sleep and every deadline in the library.
class Clock
{
public:
    virtual TimePoint now() = 0;
    virtual void sleep(Duration duration) = 0;
    /// The pause between two rounds of a poll that must not lose time.
    virtual void yield() = 0;

protected:
    ~Clock() = default;
};

/// Puts `clock` in place of the system's; null puts the system's back.
void useClock(Clock* clock);

TimePoint now();
void sleep(Duration duration);
void yield();

std::tm localTime(std::time_t time);

} // namespace Karvelonite::platform

#include "platform/clock.h"

#include <atomic>
#include <thread>

namespace Karvelonite::platform {
namespace {

class SystemClock final : public Clock
{
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleep(Duration duration) override { std::this_thread::sleep_for(duration); }
    void yield() override { std::this_thread::yield(); }
};

constinit SystemClock systemClock;
constinit std::atomic<Clock*> currentClock{&systemClock};

} // namespace

void useClock(Clock* clock)
{
    currentClock = clock ? clock : &systemClock;
}

TimePoint now()
{
    return currentClock.load()->now();
}

void sleep(Duration duration)
{
    currentClock.load()->sleep(duration);
}

void yield()
{
    currentClock.load()->yield();
}

std::tm localTime(std::time_t time)
{
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &time);
#else
    localtime_r(&time, &local);
#endif
    return local;
}

} // namespace Karvelonite::platform

#pragma once

#include <chrono>

namespace sim {

using namespace std::chrono_literals;

/// Since an arbitrary start.
using Time = std::chrono::nanoseconds;

/// The time that the hardware lives in: real time, unless a VirtualTime exists.
Time now();

/// While it exists, time stands still but for advance().
class VirtualTime
{
public:
    VirtualTime();
    VirtualTime(const VirtualTime&) = delete;
    VirtualTime& operator=(const VirtualTime&) = delete;
    ~VirtualTime();

    /// Lets time pass. May be called from any thread.
    void advance(Time duration);
};

} // namespace sim

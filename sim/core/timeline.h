#pragma once

#include <chrono>

namespace sim {

using namespace std::chrono_literals;

/// Since an arbitrary start.
using Time = std::chrono::nanoseconds;

/// The time that the hardware lives in: real time, unless a VirtualTime exists.
Time now();

bool timeIsVirtual();

/// What has work to do whenever virtual time has passed. There is one at most.
class TimeFollower
{
public:
    virtual void catchUp() = 0;

protected:
    ~TimeFollower() = default;
};

/// Null for none.
void setTimeFollower(TimeFollower* follower);

/// While it exists, time stands still but for advance().
class VirtualTime
{
public:
    VirtualTime();
    VirtualTime(const VirtualTime&) = delete;
    VirtualTime& operator=(const VirtualTime&) = delete;
    ~VirtualTime();

    /// Lets time pass, and returns when the library has processed every whole buffer that was
    /// streamed meanwhile. May be called from any thread that holds no device's mutex.
    void advance(Time duration);
};

} // namespace sim

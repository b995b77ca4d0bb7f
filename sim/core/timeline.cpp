/*
 * Switches the process between the steady clock and a manual count of nanoseconds that starts at
 * zero, kept in atomics so that reading the time takes no lock.
 */
#include "sim/core/timeline.h"

#include <atomic>

namespace sim {
namespace {

std::atomic<bool> isVirtual = false;
std::atomic<Time::rep> virtualNow = 0;
std::atomic<TimeFollower*> currentFollower = nullptr;

} // namespace

Time now()
{
    return isVirtual ? Time{virtualNow} : std::chrono::steady_clock::now().time_since_epoch();
}

bool timeIsVirtual()
{
    return isVirtual;
}

void setTimeFollower(TimeFollower* follower)
{
    currentFollower = follower;
}

VirtualTime::VirtualTime()
{
    virtualNow = 0;
    isVirtual = true;
}

VirtualTime::~VirtualTime()
{
    isVirtual = false;
}

void VirtualTime::advance(Time duration)
{
    // The clock moves before the follower runs, so that catchUp() already sees the new time.
    virtualNow += duration.count();
    if (TimeFollower* follower = currentFollower)
        follower->catchUp();
}

} // namespace sim

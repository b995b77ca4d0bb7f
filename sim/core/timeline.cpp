#include "sim/core/timeline.h"

#include <atomic>

namespace sim {
namespace {

std::atomic<bool> isVirtual = false;
std::atomic<Time::rep> virtualNow = 0;

} // namespace

Time now()
{
    return isVirtual ? Time{virtualNow} : std::chrono::steady_clock::now().time_since_epoch();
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
    virtualNow += duration.count();
}

} // namespace sim

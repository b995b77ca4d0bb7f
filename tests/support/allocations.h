#pragma once

#include <cstdint>

namespace Karvelonite::test {

/// How often any thread of the program has asked for memory. Only differences mean anything.
std::uint64_t allocationCount();

/// No other thread may be at work meanwhile.
template <typename Action>
std::uint64_t allocationsIn(Action&& action)
{
    const std::uint64_t before = allocationCount();
    action();
    return allocationCount() - before;
}

} // namespace Karvelonite::test

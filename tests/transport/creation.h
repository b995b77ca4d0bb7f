#pragma once

#include "sim/drivers/faults.h"

#include <cstdint>
#include <string>

namespace Karvelonite::test {

/// A way in which an FpgaManager call that creates an object leaves its caller without one that
/// it may use.
struct UnmadeObject
{
    void (sim::Faults::*plan)(std::string, std::uint64_t);
    const char* driver;
};

inline constexpr UnmadeObject kUnmadeObjects[] = {
    {&sim::Faults::failWithoutStatus, "no status and no object"},
    {&sim::Faults::succeedWithoutObject, "success without an object"},
    {&sim::Faults::createWithoutStatus, "an object without a status"},
};

} // namespace Karvelonite::test

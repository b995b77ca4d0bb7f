#pragma once

#include <cmath>
#include <cstdint>

namespace Karvelonite {

/// To fixed point with 14 fraction bits, truncating. It wraps around instead of saturating:
/// 2.0 gives 0x8000 and 4.0 gives 0. What is not finite gives 0.
inline std::uint16_t to_q2_14(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(std::fmod(value, 4.0) * 16384));
}

/// 0x8000 reads as +2.0, a code that no gain register is given; everything above it is negative.
constexpr double from_q2_14(std::uint16_t code)
{
    return (code <= 0x8000 ? code : code - 0x10000) / 16384.0;
}

inline bool float_equal_tol(double a, double b, double tolerance)
{
    return std::abs(a - b) <= tolerance;
}

/// Whether `low` <= `value` <= `high`. NaN is in no range.
constexpr bool inRange(double value, double low, double high)
{
    return value >= low && value <= high;
}

/// Users count ports and docks from 1, the library from 0. Defined for every value a caller passes.
constexpr int indexOf(int number)
{
    return static_cast<int>(static_cast<unsigned>(number) - 1);
}

constexpr int numberOf(int index)
{
    return static_cast<int>(static_cast<unsigned>(index) + 1);
}

} // namespace Karvelonite

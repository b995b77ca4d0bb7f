#pragma once

#include <array>
#include <cstdint>
#include <ostream>

// The probe serial bus (PSB) carries a probe's samples to its port.

namespace Karvelonite {

/// How a port reads the bus. Stream identifiers and calibration registers follow from it.
enum class PSBDecoderType : std::int32_t
{
    none,
    Kr1,
    Qel,
    Kr2m,
    Vintaro,
    KRM2b,
    KRM2c,
};

inline std::ostream& operator<<(std::ostream& stream, PSBDecoderType type)
{
    constexpr std::array kLabels{"none", "Kr1", "Qel", "Kr2m", "Vintaro", "KRM 2b", "KRM 2c"};
    const auto index = static_cast<std::size_t>(type);
    return stream << (index < kLabels.size() ? kLabels[index] : "Unknown");
}

/// What marks the start of a frame on the bus.
using SyncPattern = std::array<std::uint8_t, 12>;

/// The pattern that 2B and 2C probes, their ports and the emulator agree on.
inline constexpr SyncPattern kDefaultSyncPattern{0x03, 0x3F, 0xF0, 0x03, 0xF0, 0x03,
                                                 0x3F, 0xF0, 0x3F, 0xF0, 0x03, 0x3F};

} // namespace Karvelonite

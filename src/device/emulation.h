#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

// A basestation's FPGA can stand in for headstages and probes. No export selects this.

namespace Karvelonite {

/// The data that emulated probes send.
enum class SlotEmulationMode : std::int32_t
{
    Off,
    Static,
    Linear,
};

/// The family of probes that a basestation emulates.
enum class SlotEmulatorType : std::int32_t
{
    KR2,
    KRM,
    KRM2b,
    KRM2c,
    Vintaro,
};

/// The headstage that a port emulates.
enum class PortEmulationMode : std::int32_t
{
    none,
    KR1_0,
    NHP,
    KRM,
    KRM2b,
    KRM2c,
    Vintaro,
};

std::ostream& operator<<(std::ostream& stream, SlotEmulationMode mode);
std::ostream& operator<<(std::ostream& stream, SlotEmulatorType type);
std::ostream& operator<<(std::ostream& stream, PortEmulationMode mode);

/// Whether a basestation that emulates `type` can run a port in `mode`.
bool verify_port_emulation_mode(SlotEmulatorType type, PortEmulationMode mode);

std::string_view emulatedProductNumber(PortEmulationMode mode);

} // namespace Karvelonite

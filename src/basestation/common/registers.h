#pragma once

#include "core/log.h"
#include "device/emulation.h"
#include "device/psb.h"
#include "transport/regio.h"

// The acquisition logic is the same design in the USB box and on both connect boards.

namespace Karvelonite {

namespace reg {

constexpr std::uint32_t slotEmulation = 0x6000'0020;
constexpr Field slotEmulationMode{slotEmulation, bits(1, 0)};
constexpr Field slotEmulatorType{slotEmulation, bits(3, 2)};
constexpr std::uint32_t emulatorSyncPattern = 0x6000'0028;

/// To be added to the address of a register of the first port.
constexpr std::uint32_t ofPort(int index)
{
    return static_cast<std::uint32_t>(index) << 24;
}

constexpr std::uint32_t portControl = 0x7000'0004;
constexpr Field portEmulated{portControl, bit(0)};
constexpr Field portDecoder{portControl, bits(3, 1)};
constexpr Field portScaling{portControl, bit(4)};
constexpr Field portPacked{portControl, bit(5)};
constexpr Field portADCMode{portControl, bit(8)};
constexpr std::uint32_t psbWord = 0x7000'0008;
constexpr std::uint32_t portSyncPattern = 0x7000'000C;
constexpr std::uint32_t portUart = 0x7001'0000;

} // namespace reg

/// These two answer false, and write nothing, for a value that the emulator does not have.
[[nodiscard]] bool trySelectEmulation(regIO& io, SlotEmulationMode mode);
[[nodiscard]] bool trySelectEmulation(regIO& io, SlotEmulatorType type);

void writeSyncPattern(regIO& io, std::uint32_t address, const SyncPattern& pattern);
SyncPattern readSyncPattern(regIO& io, std::uint32_t address);

/// Clears the control register of every port, without creating the ports or waiting for them.
void resetPortModes(regIO& io, int portCount, const Origin& origin);

/// Degrees Celsius, from the register of an FPGA's system monitor.
double readDieTemperature(regIO& io, std::uint32_t address);

} // namespace Karvelonite

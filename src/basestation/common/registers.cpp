/*
 * Holds the register accesses that the box and the boards have in common: emulator selection with
 * a range check, sync patterns, clearing of port modes and the die temperature. Each function
 * works on the regIO it is given and keeps no state.
 */
#include "basestation/common/registers.h"

namespace Karvelonite {
namespace {

template <typename Choice>
bool trySelect(regIO& io, Field field, Choice choice, Choice last)
{
    const auto code = static_cast<std::uint32_t>(choice);
    // The comparison is unsigned, so a negative choice turns into a huge code and is refused too.
    if (code > static_cast<std::uint32_t>(last))
        return false;
    io.modify(field, code);
    return true;
}

} // namespace

bool trySelectEmulation(regIO& io, SlotEmulationMode mode)
{
    return trySelect(io, reg::slotEmulationMode, mode, SlotEmulationMode::Linear);
}

bool trySelectEmulation(regIO& io, SlotEmulatorType type)
{
    return trySelect(io, reg::slotEmulatorType, type, SlotEmulatorType::KRM2c);
}

void writeSyncPattern(regIO& io, std::uint32_t address, const SyncPattern& pattern)
{
    io.Write(address, pattern, Addressing::advancing);
}

SyncPattern readSyncPattern(regIO& io, std::uint32_t address)
{
    SyncPattern pattern{};
    io.Read(address, pattern, Addressing::advancing);
    return pattern;
}

void resetPortModes(regIO& io, int portCount, const Origin& origin)
{
    origin.trace("Reset port operation modes");
    // Each port lies 1 << 24 further on, so port 2's register is at 0x7200'0004.
    for (int index = 0; index < portCount; ++index)
        io.Write(reg::portControl + reg::ofPort(index), 0);
}

double readDieTemperature(regIO& io, std::uint32_t address)
{
    constexpr double kKelvinPerCount = 503.975 / 4096;
    constexpr double kZeroCelsius = 273.15;
    // The count sits above the lowest four bits. A register of 0x9770 holds 0x977 = 2423, which is
    // 298.13 K or about 25 degrees. A count of 0 reads as -273.15.
    return io.read(Field{address, bits(31, 4)}) * kKelvinPerCount - kZeroCelsius;
}

} // namespace Karvelonite

/*
 * Simulates two I2C pin expanders, one with registers and one without, that pass their output
 * levels to the board through OutputPins.
 */
#include "sim/chips/expanders.h"

#include "sim/core/violation.h"

#include <algorithm>
#include <utility>

namespace sim {
namespace {

constexpr std::uint8_t kInputPort = 0;
constexpr std::uint8_t kOutputPort = 1;
constexpr std::uint8_t kConfiguration = 3;

constexpr std::uint8_t kFourPins = 0x0F;

} // namespace

void OutputPins::drive(std::uint8_t levels)
{
    // The new levels are stored before the callback runs, so a listener that asks levels() gets
    // them too.
    if (std::exchange(m_levels, levels) != levels && onChange)
        onChange(levels);
}

Pca9654::Pca9654() : RegisterChip("PCA9654")
{
    define(kInputPort, 0, Access::readOnly);
    define(kOutputPort, 0xFF);
    define(kConfiguration, 0xFF);
}

void Pca9654::reset()
{
    RegisterChip::reset();
    // After a reset all pins are inputs, and those count as low.
    outputs.drive(0);
}

std::uint8_t Pca9654::onRead(std::uint8_t reg)
{
    // Driven pins read back their own level, the others what the board applies. If the low four
    // are driven high and inputs is 0x3C, the result is 0x0F | 0x30 = 0x3F.
    if (reg == kInputPort)
        return outputs.levels() | (inputs & peek(kConfiguration));
    return peek(reg);
}

void Pca9654::onWrite(std::uint8_t reg, std::uint8_t value)
{
    // The register is stored first, because the pins depend on both the output and the
    // configuration register.
    poke(reg, value);
    outputs.drive(static_cast<std::uint8_t>(peek(kOutputPort) & ~peek(kConfiguration)));
}

void Pca9570::write(ConstBytes message)
{
    if (message.size() > 1)
        violation("PCA9570: a register byte has gone to the pins");
    for (const std::uint8_t byte : message)
        outputs.drive(byte & kFourPins);
}

void Pca9570::read(Bytes message)
{
    std::ranges::fill(message, outputs.levels());
}

void Pca9570::reset()
{
    outputs.drive(kFourPins);
}

} // namespace sim

/*
 * Models both ends of a serial link as register chips whose settings are looked up in their
 * registers on demand. A write to the serializer goes through onWrite(), which stores it, notes
 * whether it retuned the link and drives the pins again; the note stays until takeRetuned()
 * collects it. The deserializer works on reads: onRead() mixes in the live lock bit and clears the
 * error count that addPrbsErrors() has built up.
 */
#include "sim/link/serdes.h"

#include <algorithm>
#include <utility>

namespace sim {
namespace {

constexpr std::uint8_t kSpreadSpectrum = 2;
constexpr std::uint8_t kControl = 4;
constexpr std::uint8_t kOptions = 5;
constexpr std::uint8_t kDriver = 6;
constexpr std::uint8_t kFormat = 7;
constexpr std::uint8_t kGpioEnable = 14;
constexpr std::uint8_t kGpioOut = 15;
constexpr std::uint8_t kPrbsErrors = 0x13;

constexpr std::uint8_t kSerializing = 0x80;
constexpr std::uint8_t kLocked = 0x80;
constexpr std::uint8_t kPrbs = 0x20;
constexpr std::uint8_t kInterfaceType = 0x0C;
constexpr std::uint8_t kI2cMethod = 0x80;

/// Each end chooses its own clock edge.
constexpr std::uint8_t kSharedFormatBits = 0xE7;
constexpr std::uint8_t kPowerUpFormat = 0x06;

} // namespace

Serializer::Serializer() : RegisterChip("serializer")
{
    define(kSpreadSpectrum, 0x1F);
    define(kControl, 0x87);
    define(kOptions, 0x01);
    define(kDriver, 0x80);
    define(kFormat, kPowerUpFormat);
    define(kGpioEnable, 0x02);
    define(kGpioOut, 0xFE);
    driveGpios();
}

bool Serializer::bridgesToI2c() const
{
    // Both bits must be clear. At power-up 0x87 & 0x0C is 4, so nothing is bridged until the
    // register is rewritten.
    return (peek(kControl) & kInterfaceType) == 0;
}

bool Serializer::dropsRegisterByte() const
{
    return peek(kOptions) & kI2cMethod;
}

bool Serializer::serializing() const
{
    return peek(kControl) & kSerializing;
}

bool Serializer::sendsPrbs() const
{
    return peek(kControl) & kPrbs;
}

std::uint8_t Serializer::format() const
{
    return peek(kFormat) & kSharedFormatBits;
}

bool Serializer::takeRetuned()
{
    return std::exchange(m_retuned, false);
}

void Serializer::reset()
{
    RegisterChip::reset();
    driveGpios();
}

void Serializer::onWrite(std::uint8_t reg, std::uint8_t value)
{
    const std::uint8_t oldFormat = format();
    const bool wasSerializing = serializing();
    poke(reg, value);
    // Gathered with |= so that a later write that retunes nothing cannot erase the note. Setting
    // the serializing bit when it is already set does not count, nor does clearing it.
    m_retuned |= format() != oldFormat || (serializing() && !wasSerializing);
    driveGpios();
}

void Serializer::driveGpios()
{
    gpios.drive(peek(kGpioOut) & peek(kGpioEnable));
}

Deserializer::Deserializer(std::function<bool()> locked)
    : RegisterChip("deserializer"), m_locked(std::move(locked))
{
    define(kControl, 0x07);
    define(kOptions, 0x29);
    define(kFormat, kPowerUpFormat);
    define(kPrbsErrors, 0, Access::readOnly);
}

bool Deserializer::checksPrbs() const
{
    return peek(kControl) & kPrbs;
}

std::uint8_t Deserializer::format() const
{
    return peek(kFormat) & kSharedFormatBits;
}

void Deserializer::addPrbsErrors(int count)
{
    // Saturates: 250 plus 10 gives 255, where a plain byte would wrap round to 4.
    poke(kPrbsErrors, static_cast<std::uint8_t>(std::min(peek(kPrbsErrors) + count, 0xFF)));
}

std::uint8_t Deserializer::onRead(std::uint8_t reg)
{
    // Taken before the count is cleared, so that the read still returns it.
    const std::uint8_t value = peek(reg);
    if (reg == kControl)
        return static_cast<std::uint8_t>((value & ~kLocked) | (m_locked() ? kLocked : 0));
    if (reg == kPrbsErrors)
        poke(reg, 0);
    return value;
}

} // namespace sim

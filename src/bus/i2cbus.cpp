/*
 * Builds on the transfers of a concrete bus: single bytes without a register, guards that put
 * addressing mode and clock speed back at the end of a scope, and register updates for one chip. A
 * bus that cannot drop the register byte inherits a refusal, which stops such a transfer before it
 * starts.
 */
#include "bus/i2cbus.h"

#include "core/wait.h"

#include <limits>

namespace Karvelonite {
namespace {

/// Stands in the place of the register byte while that is not sent.
constexpr std::uint8_t kNoRegister = 0;

} // namespace

std::uint8_t i2cbus::Read(std::uint8_t device)
{
    const DisableI2CRegisterAddressingGuard guard{*this};
    return Read(device, kNoRegister);
}

void i2cbus::Write(std::uint8_t device, std::uint8_t value)
{
    const DisableI2CRegisterAddressingGuard guard{*this};
    Write(device, kNoRegister, value);
}

void i2cbus::DisableI2CRegisterAddressing(bool)
{
    fail(NOTSUPPORTED, "Alternative I2C register addressing modes not supported by this I2C bus");
}

std::uint8_t i2cbus::readCount(Bytes data)
{
    // A block of 256 would otherwise be announced as 0.
    if (data.size() > std::numeric_limits<std::uint8_t>::max())
        Origin{"i2cbus", "Read"}.fail(NOTSUPPORTED, "Can only receive max 255 bytes");
    return static_cast<std::uint8_t>(data.size());
}

i2cbus::DisableI2CRegisterAddressingGuard::DisableI2CRegisterAddressingGuard(i2cbus& bus)
    : m_bus(bus)
{
    // If this throws, the destructor does not run, so a bus that fails here must itself see to its
    // addressing mode.
    m_bus.DisableI2CRegisterAddressing(true);
}

i2cbus::DisableI2CRegisterAddressingGuard::~DisableI2CRegisterAddressingGuard()
{
    restoreWithRetries(here(), "Failed to change back I2C addressing mode",
                       [&] { m_bus.DisableI2CRegisterAddressing(false); });
}

i2cbus::clockguard::clockguard(i2cbus& bus, std::uint32_t hertz) : m_bus(bus)
{
    // At the right speed already, nothing is set and m_hertzToRestore stays 0, which tells the
    // destructor to leave the bus alone.
    if (const std::uint32_t current = m_bus.getClockSpeed(); current != hertz) {
        m_bus.setClockSpeed(hertz);
        m_hertzToRestore = current;
    }
}

i2cbus::clockguard::~clockguard()
{
    if (m_hertzToRestore != 0)
        restoreWithRetries(here(), "Failed to restore clock speed",
                           [&] { m_bus.setClockSpeed(m_hertzToRestore); });
}

bool i2cbusdevice::detect(int tries) const
{
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (m_bus->detectDevice(m_address))
            return true;
    }
    return false;
}

// Takes a read and then perhaps a write. With 0x87 in the register, mask 0x0F and value 0x03 give
// 0x83. Bits of `value` outside the mask are set too, but cannot be cleared.
bool i2cbusdevice::update(std::uint8_t reg, std::uint8_t mask, std::uint8_t value) const
{
    const std::uint8_t current = read(reg);
    const auto wanted = static_cast<std::uint8_t>((current & ~mask) | value);
    if (wanted == current)
        return false;
    write(reg, wanted);
    return true;
}

bool i2cbusdevice::updateBit(std::uint8_t reg, unsigned index, bool set) const
{
    const auto mask = static_cast<std::uint8_t>(bit(index));
    return update(reg, mask, set ? mask : 0);
}

} // namespace Karvelonite

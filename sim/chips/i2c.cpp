/*
 * Implements the register pointer that simulated I2C chips share, and the lookup of devices on a
 * segment. The first byte of a write sets the pointer, and it outlasts the message, so a later
 * read starts there. After each byte, after() picks the next register.
 */
#include "sim/chips/i2c.h"

#include "sim/core/violation.h"

namespace sim {

void RegisterChip::write(ConstBytes message)
{
    if (message.empty())
        return;
    m_pointer = message.front();
    for (const std::uint8_t value : message.subspan(1)) {
        const std::uint8_t reg = m_pointer;
        // allows() looks at m_pointer, so the pointer may move only after this check. Read-write
        // registers pass too.
        if (!allows(Access::writeOnly))
            violation(m_name, ": register ", hex(reg), " cannot be written");
        else if (reg != stuckRegister)
            onWrite(reg, value);
        m_pointer = after(reg);
    }
}

void RegisterChip::read(Bytes message)
{
    for (std::uint8_t& value : message) {
        const std::uint8_t reg = m_pointer;
        value = 0;
        if (allows(Access::readOnly))
            value = onRead(reg);
        else if (reg != 0)
            violation(m_name, ": register ", hex(reg), " cannot be read");
        m_pointer = after(reg);
    }
}

void RegisterChip::reset()
{
    for (Register& reg : m_registers)
        reg.value = reg.initial;
    m_pointer = 0;
}

void RegisterChip::define(std::uint8_t reg, std::uint8_t initial, Access access)
{
    // The initial value is stored twice, as the current one and as the one reset() restores.
    m_registers[reg] = {initial, initial, access};
}

bool RegisterChip::allows(Access wanted) const
{
    const Access access = m_registers[m_pointer].access;
    return access == wanted || access == Access::readWrite;
}

I2cDevice* I2cSegment::find(std::uint8_t address) const
{
    const auto entry = m_devices.find(address);
    // AxiIic takes the null pointer as an address that nobody acknowledges.
    return entry == m_devices.end() ? nullptr : entry->second;
}

void I2cSegment::reset()
{
    for (const auto& [address, device] : m_devices)
        device->reset();
}

} // namespace sim

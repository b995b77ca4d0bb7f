#pragma once

#include "sim/core/registers.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace sim {

/// A chip as the I2C wires see it. Reading a register is two messages: a write of the register's
/// number, and a read.
class I2cDevice
{
public:
    I2cDevice() = default;
    I2cDevice(const I2cDevice&) = delete;
    I2cDevice& operator=(const I2cDevice&) = delete;
    virtual ~I2cDevice() = default;

    /// Asked before each message; a device that says no does not get it.
    virtual bool acknowledges() const { return true; }
    /// All the bytes between the address and the next START or STOP.
    virtual void write(ConstBytes message) = 0;
    virtual void read(Bytes message) = 0;
    /// Forgets whatever the chip loses with its power.
    virtual void reset() {}
};

/// The usual chip: the first byte of a write selects a register, and each further byte, written
/// or read, moves on to the next. A register that was not defined is a violation, except that
/// register 0 can always be read, since masters test for presence that way.
class RegisterChip : public I2cDevice
{
public:
    /// A register's stored value, without the effects of an access over the bus.
    std::uint8_t peek(std::uint8_t reg) const { return m_registers[reg].value; }
    void poke(std::uint8_t reg, std::uint8_t value) { m_registers[reg].value = value; }

    /// Fault: what is written to this register is lost.
    std::optional<std::uint8_t> stuckRegister;

    void write(ConstBytes message) override;
    void read(Bytes message) override;
    /// Puts every register back to its initial value.
    void reset() override;

protected:
    enum class Access
    {
        none,
        readOnly,
        writeOnly,
        readWrite,
    };

    /// `name` appears in violations.
    explicit RegisterChip(std::string name) : m_name(std::move(name)) {}

    void define(std::uint8_t reg, std::uint8_t initial = 0, Access access = Access::readWrite);

    /// Override these to give a register a behaviour. They see only accesses that are allowed.
    virtual std::uint8_t onRead(std::uint8_t reg) { return peek(reg); }
    virtual void onWrite(std::uint8_t reg, std::uint8_t value) { poke(reg, value); }
    /// The register that a block goes on with after `reg`.
    virtual std::uint8_t after(std::uint8_t reg) { return static_cast<std::uint8_t>(reg + 1); }

private:
    struct Register
    {
        std::uint8_t value = 0;
        std::uint8_t initial = 0;
        Access access = Access::none;
    };

    bool allows(Access wanted) const;

    std::string m_name;
    std::array<Register, 256> m_registers;
    std::uint8_t m_pointer = 0;
};

/// The chips on one pair of wires. Addresses have 8 bits, with bit 0 clear; devices are borrowed.
class I2cSegment
{
public:
    /// Replaces whatever had that address.
    void attach(std::uint8_t address, I2cDevice& device) { m_devices[address] = &device; }
    void detach(std::uint8_t address) { m_devices.erase(address); }

    /// Null if nothing is there.
    I2cDevice* find(std::uint8_t address) const;

    /// Resets every chip.
    void reset();

private:
    std::map<std::uint8_t, I2cDevice*> m_devices;
};

} // namespace sim

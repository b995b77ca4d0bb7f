#pragma once

#include "core/bits.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Karvelonite {

/// An I2C master. Addresses have 8 bits: the 7-bit address shifted left, with bit 0 clear.
/// A bus holds no lock; one thread uses it at a time.
class i2cbus
{
public:
    class DisableI2CRegisterAddressingGuard;
    class clockguard;

    i2cbus() = default;
    i2cbus(const i2cbus&) = delete;
    i2cbus& operator=(const i2cbus&) = delete;
    virtual ~i2cbus() = default;

    /// Brings the controller back to idle.
    virtual void reset() = 0;
    /// Whether the device acknowledges its address.
    virtual bool detectDevice(std::uint8_t device) = 0;

    /// One byte, without a register address.
    virtual std::uint8_t Read(std::uint8_t device);
    virtual std::uint8_t Read(std::uint8_t device, std::uint8_t reg) = 0;
    /// At most 255 bytes. Returns how many arrived.
    virtual std::size_t Read(std::uint8_t device, std::uint8_t reg, Bytes data) = 0;

    /// One byte, without a register address.
    virtual void Write(std::uint8_t device, std::uint8_t value);
    virtual void Write(std::uint8_t device, std::uint8_t reg, std::uint8_t value) = 0;
    virtual std::size_t Write(std::uint8_t device, std::uint8_t reg, ConstBytes data) = 0;

    virtual void setClockSpeed(std::uint32_t hertz) = 0;
    virtual std::uint32_t getClockSpeed() = 0;

    /// While `off`, the register byte of a transfer is not sent to the device. Few buses can.
    virtual void DisableI2CRegisterAddressing(bool off);

protected:
    static constexpr std::uint8_t kReadBit = 0x01;

    /// The length of a block read as the byte that announces it; refuses one that does not fit.
    static std::uint8_t readCount(Bytes data);
};

/// Keeps register addressing off for a scope.
class i2cbus::DisableI2CRegisterAddressingGuard
{
public:
    explicit DisableI2CRegisterAddressingGuard(i2cbus& bus);
    DisableI2CRegisterAddressingGuard(const DisableI2CRegisterAddressingGuard&) = delete;
    DisableI2CRegisterAddressingGuard& operator=(const DisableI2CRegisterAddressingGuard&) = delete;
    ~DisableI2CRegisterAddressingGuard();

private:
    i2cbus& m_bus;
};

/// Runs the bus at another speed for a scope.
class i2cbus::clockguard
{
public:
    clockguard(i2cbus& bus, std::uint32_t hertz);
    clockguard(const clockguard&) = delete;
    clockguard& operator=(const clockguard&) = delete;
    ~clockguard();

private:
    i2cbus& m_bus;
    std::uint32_t m_hertzToRestore = 0; ///< 0: nothing to restore
};

/// A chip at its address on a bus.
class i2cbusdevice
{
public:
    i2cbusdevice(std::shared_ptr<i2cbus> bus, std::uint8_t address)
        : m_bus(std::move(bus)), m_address(address)
    {}

    std::uint8_t address() const { return m_address; }
    const std::shared_ptr<i2cbus>& bus() const { return m_bus; }

    /// Whether the chip acknowledges its address within so many tries.
    bool detect(int tries = 1) const;

    std::uint8_t read(std::uint8_t reg) const { return m_bus->Read(m_address, reg); }
    std::size_t read(std::uint8_t reg, Bytes data) const
    {
        return m_bus->Read(m_address, reg, data);
    }

    void write(std::uint8_t reg, std::uint8_t value) const { m_bus->Write(m_address, reg, value); }
    void write(std::uint8_t reg, ConstBytes data) const { m_bus->Write(m_address, reg, data); }

    /// Clears the bits of `mask` and sets those of `value`. The register is written only if that
    /// changes it; returns whether it did.
    bool update(std::uint8_t reg, std::uint8_t mask, std::uint8_t value) const;

protected:
    /// update() of one bit, 0 to 7.
    bool updateBit(std::uint8_t reg, unsigned index, bool set) const;

private:
    std::shared_ptr<i2cbus> m_bus;
    std::uint8_t m_address;
};

} // namespace Karvelonite

#pragma once

#include "sim/chips/i2c.h"
#include "sim/core/timeline.h"

#include <string>
#include <string_view>
#include <vector>

namespace sim {

/// What a board says about itself.
struct Identity
{
    std::string productNumber;
    std::uint64_t serialNumber = 0;
    std::uint8_t majorVersion = 1;
    std::uint8_t minorVersion = 0;

    /// The record of 50 bytes: the versions, the serial number, and 40 characters.
    std::vector<std::uint8_t> record() const;
};

/// An I2C EEPROM, erased to 0xFF. A write wraps at the end of its page, and the chip then
/// acknowledges nothing for kWriteCycle.
class Eeprom final : public I2cDevice
{
public:
    enum class Type
    {
        cat24c04,  ///< one address byte, pages of 16
        bu9889gul, ///< the same
        m24128,    ///< two address bytes, pages of 64, and an identification page
    };

    static constexpr Time kWriteCycle = 3ms;

    explicit Eeprom(Type type = Type::cat24c04);

    /// An M24128 also answers at `address` | 0x10, with its identification page.
    void attachTo(I2cSegment& segment, std::uint8_t address);
    void detachFrom(I2cSegment& segment, std::uint8_t address) const;

    /// As the factory does it: at once, and across pages.
    void burn(std::size_t address, ConstBytes data);
    void burnByte(std::size_t address, std::uint8_t value) { burn(address, {&value, 1}); }
    /// Eight bytes, little-endian.
    void burnNumber(std::size_t address, std::uint64_t value);
    /// Cut, or filled up with zeros, to `length`.
    void burnText(std::size_t address, std::string_view text, std::size_t length);

    std::vector<std::uint8_t> bytes(std::size_t address, std::size_t length) const;

    /// Fault: writes are acknowledged and not stored.
    bool writeProtected = false;

    bool acknowledges() const override { return now() >= m_readyAt; }
    void write(ConstBytes message) override { store(m_cells, message); }
    void read(Bytes message) override { fetch(m_cells, message); }

private:
    class IdentificationPage final : public I2cDevice
    {
    public:
        explicit IdentificationPage(Eeprom& chip) : m_chip(chip), m_cells(chip.m_pageSize, 0xFF) {}

        bool acknowledges() const override { return m_chip.acknowledges(); }
        void write(ConstBytes message) override { m_chip.store(m_cells, message); }
        void read(Bytes message) override { m_chip.fetch(m_cells, message); }

    private:
        Eeprom& m_chip;
        std::vector<std::uint8_t> m_cells;
    };

    void store(Bytes cells, ConstBytes message);
    void fetch(ConstBytes cells, Bytes message);

    Type m_type;
    std::size_t m_pageSize;
    std::vector<std::uint8_t> m_cells;
    IdentificationPage m_identificationPage{*this};
    std::size_t m_pointer = 0;
    Time m_readyAt = Time::min();
};

} // namespace sim

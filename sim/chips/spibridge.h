#pragma once

#include "sim/chips/i2c.h"

#include <array>
#include <vector>

namespace sim {

/// A chip that only listens to its SPI bus.
class SpiListener
{
public:
    /// All the bytes that were clocked in while the chip was selected.
    virtual void receive(ConstBytes message) = 0;
    virtual void reset() = 0;

protected:
    ~SpiListener() = default;
};

/// An I2C-to-SPI bridge. Bit n of the first byte of a write selects chip n, which gets the rest.
class SpiBridge final : public I2cDevice
{
public:
    /// The chips are borrowed.
    explicit SpiBridge(std::vector<SpiListener*> chips) : m_chips(std::move(chips)) {}

    void write(ConstBytes message) override;
    void read(Bytes message) override;
    void reset() override;

private:
    std::vector<SpiListener*> m_chips;
};

/// Four current sources of 16 bits. They are off until they have been given a span.
class CurrentDac final : public SpiListener
{
public:
    std::uint16_t code(int channel) const { return m_codes.at(channel); }
    double milliamps(int channel) const { return m_fullScale * code(channel) / 0xFFFF; }

    void receive(ConstBytes message) override;
    void reset() override { *this = {}; }

private:
    std::array<std::uint16_t, 4> m_codes{};
    double m_fullScale = 0;
};

/// 32 outputs, whose lowest byte is sent first. They power up high.
class ShiftRegister32 final : public SpiListener
{
public:
    std::uint32_t outputs() const { return m_outputs; }

    void receive(ConstBytes message) override;
    void reset() override { *this = {}; }

private:
    std::uint32_t m_outputs = 0xFFFF'FFFF;
};

} // namespace sim

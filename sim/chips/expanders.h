#pragma once

#include "sim/chips/i2c.h"

#include <functional>

namespace sim {

/// Some output pins, and who is wired to them.
class OutputPins
{
public:
    /// Bit n is set while pin n is driven high.
    std::uint8_t levels() const { return m_levels; }
    bool high(int pin) const { return m_levels >> pin & 1; }

    /// Called with the new levels whenever one has changed.
    std::function<void(std::uint8_t)> onChange;

    /// For the chip that has the pins.
    void drive(std::uint8_t levels);

private:
    std::uint8_t m_levels = 0;
};

/// Eight pins. They start as inputs, with all ones waiting in the output register.
class Pca9654 final : public RegisterChip
{
public:
    Pca9654();

    /// A pin that is an input counts as low here.
    OutputPins outputs;
    /// What the board puts on the pins that are inputs.
    std::uint8_t inputs = 0;

    void reset() override;

private:
    std::uint8_t onRead(std::uint8_t reg) override;
    void onWrite(std::uint8_t reg, std::uint8_t value) override;
};

/// Four outputs, all high at first, and no registers: every byte written goes to the pins.
class Pca9570 final : public I2cDevice
{
public:
    Pca9570() { reset(); }

    OutputPins outputs;

    void write(ConstBytes message) override;
    void read(Bytes message) override;
    void reset() override;
};

} // namespace sim

#pragma once

#include "bus/i2cbus.h"

namespace Karvelonite {

/// An expander of eight pins with an input, an output and a direction register.
class gpioexpander8 : public i2cbusdevice
{
public:
    using i2cbusdevice::i2cbusdevice;

    std::uint8_t readInputs() const { return read(kInputs); }

    /// A set bit makes its pin an input.
    void setDirection(std::uint8_t inputs) const { write(kDirection, inputs); }

    void writeOutputs(std::uint8_t levels) const { write(kOutputs, levels); }
    bool getOutput(unsigned pin) const { return read(kOutputs) & bit(pin); }

    /// Returns whether the pin has changed.
    bool setOutput(unsigned pin, bool level) const { return updateBit(kOutputs, pin, level); }

private:
    static constexpr std::uint8_t kInputs = 0;
    static constexpr std::uint8_t kOutputs = 1;
    static constexpr std::uint8_t kDirection = 3;
};

class drv_pca9654 : public gpioexpander8
{
public:
    using gpioexpander8::gpioexpander8;
};

} // namespace Karvelonite

#pragma once

#include "core/bits.h"

#include <cstdint>

namespace Karvelonite {

/// A port of pins that is read and written as a whole.
class gpioexpander
{
public:
    virtual ~gpioexpander() = default;

    virtual std::uint32_t readPins() = 0;
    virtual void writePins(std::uint32_t levels) = 0;

    /// The port is written even if the pin has that level already.
    void SetPin(unsigned pin, bool level) { writePins(withBits(readPins(), bit(pin), level)); }
    bool GetPin(unsigned pin) { return readPins() & bit(pin); }
};

} // namespace Karvelonite

#pragma once

#include "sim/chips/i2c.h"

#include <array>
#include <functional>

namespace sim {

/// A monitor ADC of eight channels and 12 bits, on its internal reference of 2.56 V. Every
/// channel reads 0 until the chip has been started.
class Adc128d818 final : public RegisterChip
{
public:
    Adc128d818();

    /// The volts at each pin, after any divider; asked at every reading. Unset: 0 V.
    std::array<std::function<double()>, 8> inputs;

    bool running() const;

private:
    std::uint8_t onRead(std::uint8_t reg) override;
    void onWrite(std::uint8_t reg, std::uint8_t value) override;
    std::uint8_t after(std::uint8_t reg) override { return reg; }
    void write(ConstBytes message) override;

    std::uint16_t convert(int channel) const;

    bool m_lowByteNext = false;
    std::uint16_t m_reading = 0;
};

} // namespace sim

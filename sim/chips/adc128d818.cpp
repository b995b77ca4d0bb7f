/*
 * Simulates a monitor ADC whose lowest configuration bit starts conversion. A 16-bit reading takes
 * two byte reads of the same register, high byte first, and m_lowByteNext tells which half is due,
 * since after() does not move the pointer.
 */
#include "sim/chips/adc128d818.h"

#include "sim/core/violation.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

constexpr std::uint8_t kConfiguration = 0x00;
constexpr std::uint8_t kConversionRate = 0x07;
constexpr std::uint8_t kAdvancedConfiguration = 0x0B;
constexpr std::uint8_t kReadings = 0x20;

constexpr double kReferenceVolts = 2.56;
constexpr long kSteps = 4096;

} // namespace

Adc128d818::Adc128d818() : RegisterChip("ADC128D818")
{
    define(kConfiguration, 0x08);
    define(kConversionRate);
    define(kAdvancedConfiguration);
    for (std::size_t channel = 0; channel < inputs.size(); ++channel)
        define(static_cast<std::uint8_t>(kReadings + channel), 0, Access::readOnly);
}

bool Adc128d818::running() const
{
    return peek(kConfiguration) & 1;
}

void Adc128d818::write(ConstBytes message)
{
    // Each written message starts over with the high byte, so a reading left half done does not
    // swap the bytes of the next one.
    m_lowByteNext = false;
    RegisterChip::write(message);
}

std::uint8_t Adc128d818::onRead(std::uint8_t reg)
{
    if (reg < kReadings)
        return peek(reg);
    m_lowByteNext = !m_lowByteNext;
    if (!m_lowByteNext)
        return static_cast<std::uint8_t>(m_reading);
    // Converting only for the high byte keeps both halves from one sample, even if the input moves
    // in between.
    m_reading = convert(reg - kReadings);
    return static_cast<std::uint8_t>(m_reading >> 8);
}

void Adc128d818::onWrite(std::uint8_t reg, std::uint8_t value)
{
    if (reg != kConfiguration && running())
        violation("ADC128D818: register ", hex(reg), " written while converting");
    poke(reg, value);
}

std::uint16_t Adc128d818::convert(int channel) const
{
    if (!running() || !inputs[channel])
        return 0;
    // 1.28 V gives 2048, which is returned left-aligned as 0x8000. 2.56 V would give 4096, so it
    // is clamped to 4095 and returned as 0xFFF0. Negative volts give 0.
    const long code = std::lround(inputs[channel]() / kReferenceVolts * kSteps);
    return static_cast<std::uint16_t>(std::clamp(code, 0L, kSteps - 1) << 4);
}

} // namespace sim

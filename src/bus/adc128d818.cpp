#include "bus/adc128d818.h"

#include "core/log.h"

#include <array>

namespace Karvelonite {
namespace {

constexpr std::uint8_t kConfiguration = 0x00;
constexpr std::uint8_t kConversionRate = 0x07;
constexpr std::uint8_t kAdvancedConfiguration = 0x0B;
constexpr std::uint8_t kFirstReading = 0x20;

constexpr std::uint8_t kStopped = 0x00;
constexpr std::uint8_t kStarted = 0x01;
constexpr std::uint8_t kContinuous = 0x01;
constexpr std::uint32_t kModeBits = bits(2, 1);

} // namespace

void drv_adc128d818::setAdvancedConfig(std::uint8_t mode, bool externalReference) const
{
    // The chip takes these settings only while it is stopped.
    write(kConfiguration, kStopped);
    write(kConversionRate, kContinuous);
    write(kAdvancedConfiguration,
          static_cast<std::uint8_t>((mode << 1 & kModeBits) | unsigned{externalReference}));
    write(kConfiguration, kStarted);
}

std::uint16_t drv_adc128d818::readChannel(std::uint32_t channel) const
{
    const std::optional<std::uint16_t> reading = tryReadChannel(channel);
    if (!reading)
        fail(TIMEOUT, "No reading from the monitor ADC at ", hex0x(address()));
    return *reading;
}

std::optional<std::uint16_t> drv_adc128d818::tryReadChannel(std::uint32_t channel) const
{
    std::array<std::uint8_t, 2> reading{};
    if (read(static_cast<std::uint8_t>(kFirstReading + channel), reading) != reading.size())
        return std::nullopt;
    return static_cast<std::uint16_t>(reading[0] << 8 | reading[1]);
}

} // namespace Karvelonite

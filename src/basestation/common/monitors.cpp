/*
 * Turns the raw codes of a board's monitor ADCs into volts and checks that the chips are there. A
 * channel description picks the chip, the input and the divider's scale, and voltsOf applies them
 * for both read and tryRead. awaitMainSupply polls through tryRead, so a chip that does not answer
 * ends the wait instead of raising an error.
 */
#include "basestation/common/monitors.h"

#include "core/wait.h"

namespace Karvelonite {
namespace {

constexpr double kVoltsPerCount = 2.56 / 65536;
constexpr std::uint8_t kEightSingleEndedInputs = 1;
constexpr Patience kMainSupplyPatience{500ms, 5ms};

double voltsOf(std::uint16_t code, const AdcMonitorChannel& monitor)
{
    // One count is 2.56 V / 65536, about 39 microvolts at the pin. Code 32768 is 1.28 V there, and
    // 2.56 V with a scale of 2.
    return code * kVoltsPerCount * monitor.scale;
}

} // namespace

bool reportPresence(bool found, std::string_view chip, std::uint8_t address, const Origin& origin)
{
    if (!found)
        origin.error(chip, " device not found on address 0x", hex(address));
    return found;
}

MonitorBank::MonitorBank(const std::shared_ptr<i2cbus>& bus,
                         std::span<const std::uint8_t> addresses)
{
    for (const std::uint8_t address : addresses)
        m_chips.emplace_back(bus, address);
}

bool MonitorBank::detect(const Origin& origin) const
{
    bool all = true;
    // With &= the chip is addressed even when an earlier one was missing, so each absent chip gets
    // its own log line. A short-circuiting && would stop at the first.
    for (const drv_adc128d818& chip : m_chips)
        all &=
            reportPresence(chip.detect(kPeripheralRetries), "ADC128D818", chip.address(), origin);
    return all;
}

void MonitorBank::start() const
{
    for (const drv_adc128d818& chip : m_chips)
        chip.setAdvancedConfig(kEightSingleEndedInputs, /*externalReference*/ false);
}

double MonitorBank::read(const AdcMonitorChannel& monitor) const
{
    return voltsOf(m_chips.at(monitor.adc).readChannel(monitor.channel), monitor);
}

std::optional<double> MonitorBank::tryRead(const AdcMonitorChannel& monitor) const
{
    std::optional<std::uint16_t> code;
    // A bus that hangs has logged its own error already.
    tolerate<kr_timeout_exception>(
        [&] { code = m_chips.at(monitor.adc).tryReadChannel(monitor.channel); });
    if (!code)
        return std::nullopt;
    return voltsOf(*code, monitor);
}

std::optional<double> MonitorBank::awaitMainSupply(const AdcMonitorChannel& monitor,
                                                   double volts) const
{
    std::optional<double> reading;
    const bool ended = tryPollUntil(kMainSupplyPatience, [&] {
        reading = tryRead(monitor);
        // No reading ends the poll at once, as waiting out the half second would be pointless
        // without a chip.
        return !reading || *reading > volts;
    });
    // After a timeout `reading` still holds the last value that was too low, so it is dropped
    // here.
    return ended ? reading : std::nullopt;
}

} // namespace Karvelonite

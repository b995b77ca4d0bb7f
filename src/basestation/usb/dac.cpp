/*
 * Turns voltages, modes and sample rates into register words for the analog outputs. Each setter
 * checks its input first, then stores the configuration and writes the registers, so reading a
 * configuration back returns the stored copy and never touches the hardware. The sample rate
 * depends on how many channels are converted, so enabling an output and setting a rate both end in
 * DAC_AdjustSamplingRate(), which works out the delay and records the request, the count and the
 * rate achieved. Start with resetLogic(), which brings enables, rate and those records into step.
 */
#include "basestation/usb/dac.h"

#include "core/numeric.h"

#include <algorithm>

namespace Karvelonite {
namespace {

constexpr std::string_view kClass = "bs_dorvak_multiprobe";

constexpr double kFullScaleVolts = 5.0;
// 32768 counts spread over 5 V, so 2.5 V becomes 16384.
constexpr double kCountsPerVolt = 6553.6;
constexpr std::uint32_t kConfigurationWord = 0x1B;
constexpr std::uint32_t kNoProbe = 0x80;

constexpr double kLowestHertz = 1;
constexpr double kHighestHertz = 1e6;
constexpr int kTickNs = 10;
constexpr int kConversionNs = 520;

void checkVoltage(double volts, const char* name)
{
    if (!inRange(volts, -kFullScaleVolts, kFullScaleVolts))
        Origin{"checkVoltage"}.fail(PARAMETER_INVALID, "DAC ", name, " is out of bounds: ", volts);
}

std::int32_t DACVoltToCode(double volts)
{
    // Full scale would be 32768, one more than a signed 16-bit code holds, so 5 V is clamped to
    // 32767 while -5 V fits exactly as -32768.
    return static_cast<std::int32_t>(std::clamp(volts * kCountsPerVolt, -32768.0, 32767.0));
}

/// The low bit is the dock of a second-generation probe, and the band of a first-generation one.
std::uint32_t monitorSourceOf(const DACConfiguration& configuration)
{
    if (configuration.port < 0)
        return kNoProbe;
    // Port 1 with dock 1 and SOURCE_AP gives 2 | 1 | 0 = 3; port 0 with dock 0 and SOURCE_LFP
    // gives 1.
    return static_cast<std::uint32_t>(configuration.port) << 1 |
           static_cast<std::uint32_t>(configuration.dock) |
           std::uint32_t{configuration.source == SOURCE_LFP};
}

} // namespace

std::uint32_t DACBank::checkChannel(int channel, const Origin& origin)
{
    // A negative channel wraps to a huge unsigned number, so the one comparison below refuses both
    // ends of the range.
    const auto index = static_cast<std::uint32_t>(channel);
    if (index >= kDacChannels)
        origin.fail(WRONG_DACCHANNEL, "DACchannel ", index, " out of bounds");
    return index;
}

void DACBank::resetLogic()
{
    m_io.Write(boxreg::dacEnables, 0);
    DAC_AdjustSamplingRate(kDefaultHertz, 1);
    m_io.Write(boxreg::dacConfiguration, kConfigurationWord);
}

DACConfiguration DACBank::GetDACConfiguration(int channel) const
{
    return m_configurations[checkChannel(channel, {kClass, "GetDACConfiguration"})];
}

void DACBank::SetDACConfiguration(int channel, const DACConfiguration& configuration)
{
    const std::uint32_t index = checkChannel(channel, {kClass, "SetDACConfiguration"});
    // All three voltages must be in range, even those the mode does not use. The checks come
    // before the copy is stored, so a refused configuration changes nothing.
    checkVoltage(configuration.high, "Vhigh");
    checkVoltage(configuration.low, "Vlow");
    checkVoltage(configuration.voltage, "voltage");
    m_configurations[index] = configuration;

    switch (configuration.mode) {
    case DACMode::fixed:
        writeMode(index, DACMode::fixed);
        writeLevel(boxreg::dacStaticLevels, index, configuration.voltage);
        break;
    case DACMode::digital:
        // The levels are in place before the mode changes, so the output never switches between
        // levels left from earlier.
        writeLevel(boxreg::dacHighLevels, index, configuration.high);
        writeLevel(boxreg::dacLowLevels, index, configuration.low);
        writeMode(index, DACMode::digital);
        break;
    case DACMode::probeMonitor:
        m_io.Write(boxreg::dacMonitorSources + boxreg::word(index), monitorSourceOf(configuration));
        m_io.Write(boxreg::dacMonitorChannels + boxreg::word(index),
                   static_cast<std::uint32_t>(configuration.channel));
        writeMode(index, DACMode::probeMonitor);
        break;
    case DACMode::wavePlayer: // only connectWavePlayer() selects it
        break;
    }
}

void DACBank::connectWavePlayer()
{
    // The levels and monitor settings of the first DAC survive. The stored mode stays fixed,
    // although the register ends up in wave player mode.
    DACConfiguration resting = m_configurations[0];
    resting.mode = DACMode::fixed;
    resting.voltage = 0;
    SetDACConfiguration(0, resting);
    m_io.Write(boxreg::dacConfiguration, kConfigurationWord);
    writeMode(0, DACMode::wavePlayer);
}

void DACBank::writeLevel(std::uint32_t levels, std::uint32_t channel, double volts)
{
    // A negative code keeps its sign through the cast: -5 V is written as 0xFFFF8000.
    m_io.Write(levels + boxreg::word(channel), static_cast<std::uint32_t>(DACVoltToCode(volts)));
}

void DACBank::writeMode(std::uint32_t channel, DACMode mode)
{
    m_io.modify(boxreg::dacMode(channel), static_cast<std::uint32_t>(mode));
}

void DACBank::DAC_enableOutput(std::uint32_t channel, bool enable)
{
    const std::uint32_t before = m_io.Read(boxreg::dacEnables);
    const std::uint32_t after = withBits(before, bit(channel), enable);
    // The first DAC takes its turn whether it is enabled or not.
    const int active = 1 + popcount32(after & bits(kDacChannels - 1, 1));

    if (after != before)
        m_io.Write(boxreg::dacEnables, after);
    // The count lags behind the register when an earlier call has failed between the two.
    if (after != before || active != m_activeChannels)
        DAC_AdjustSamplingRate(m_requestedHertz, active);
}

void DACBank::setSampleRate(double hertz)
{
    // std::clamp lets a NaN through, and converting one to an integer is undefined, so it has to
    // stop here. Infinities are clamped like other values.
    if (std::isnan(hertz))
        Origin{kClass, "WavePlayer_SetSampleFrequency"}.fail(PARAMETER_INVALID,
                                                             "DAC rate is not a number");
    DAC_AdjustSamplingRate(hertz, m_activeChannels);
}

void DACBank::DAC_AdjustSamplingRate(double requestedHertz, int activeChannels)
{
    // With 30000 Hz and one channel, the period is 33333 ns and the conversions take 520 * 2 =
    // 1040 ns. That leaves 3229 whole ticks, hence 1e9 / 33330, about 30003 Hz. With twelve
    // channels, 6760 ns are busy and the rate tops out near 147.9 kHz.
    const auto periodNs =
        static_cast<int>(1e9 / std::clamp(requestedHertz, kLowestHertz, kHighestHertz));
    const int busyNs = kConversionNs * (activeChannels + 1);
    const int spareTicks = (periodNs - busyNs) / kTickNs;
    const int delay = std::max(spareTicks, 0);
    const double hertz = 1e9 / (busyNs + kTickNs * delay);
    if (spareTicks < 0)
        Origin{kClass, "DAC_AdjustSamplingRate"}.warning(
            "DAC rate ", requestedHertz, "Hz out of bound. # active channels ", activeChannels,
            ", actual rate set to ", hertz);

    m_io.Write(boxreg::waveSkippedSamples, 0);
    m_io.Write(boxreg::dacDelay, static_cast<std::uint32_t>(delay));
    // Stored only after the register writes, so a failed write leaves the old count for
    // DAC_enableOutput() to notice. The request is kept unrounded, so the rate can rise again once
    // fewer outputs are enabled.
    m_requestedHertz = requestedHertz;
    m_activeChannels = activeChannels;
    m_hertz = hertz;
}

} // namespace Karvelonite

/*
 * Turns input voltages into 16-bit codes, and DAC registers into output voltages. On the input
 * side a new voltage, range or threshold runs all comparators again and drives the result into the
 * matrix. On the output side nothing is pushed: volts() works out the level at the moment of the
 * call, from the registers, the matrix levels and the time since the trigger. The wave player has
 * to be armed before an edge can start it.
 */
#include "sim/basestation/boxanalog.h"

#include "sim/core/violation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace sim {
namespace {

constexpr std::uint32_t kStreamEnabled = 0x1;
constexpr std::uint8_t kAdcSource = 0x80;

constexpr std::uint32_t kWaveMemory = 0x200'0000;
constexpr std::uint32_t kRepeat = 0x1;
constexpr std::uint32_t kFallingEdge = 0x2;
constexpr std::uint32_t kRunning = 0x4;
constexpr std::uint32_t kWorkingConfiguration = 0x1B;

} // namespace

BoxAdc::BoxAdc(RegisterMap& registers, BoxMatrix& matrix) : m_matrix(matrix)
{
    // The handlers refer to the members themselves, so the object must stay in place while the map
    // uses them. Each write compares again, as a new range or threshold can flip a comparator at
    // an unchanged voltage.
    const auto mapSetting = [&](std::uint32_t address, std::uint32_t& word) {
        const auto write = [this, &word](std::uint32_t value) {
            word = value;
            compare();
        };
        registers.map(address, [&word] { return word; }, write);
    };

    registers.map(0x4002'0004, [this] { return m_comparators; });
    mapSetting(0x4002'000C, m_control);
    for (std::uint32_t n = 0; n < m_volts.size(); ++n) {
        // Threshold 0 stands apart: the results fill 0x40020010 to 0x4002003C, and thresholds 1 to
        // 11 follow from 0x40020040.
        mapSetting(n == 0 ? 0x4002'0000 : 0x4002'003C + 4 * n, m_thresholds[n]);
        // Narrowed to 16 bits before it is widened, so that code -1 reads as 0x0000FFFF, without
        // its sign in the upper half.
        registers.map(0x4002'0010 + 4 * n,
                      [this, n] { return std::uint32_t{static_cast<std::uint16_t>(convert(n))}; });
    }
    registers.map(0x4002'1000, m_channelWords[0]);
    registers.map(0x4002'1040, m_channelWords[1]);
    registers.map(0x4002'1800, m_channelWords[2]);
    registers.map(0x4002'1840, m_channelWords[3]);
}

void BoxAdc::setInput(int channel, double volts)
{
    m_volts.at(channel) = volts;
    compare();
}

std::int16_t BoxAdc::convert(std::size_t channel) const
{
    // Bits 1 and 2 of the control word choose 1.25, 2.5, 5 or 10 V. At 5 V full scale, 2.5 V gives
    // 16384, and 5 V gives 32768, which is clamped to 32767 as the result type can't hold it.
    const double fullScale = 1.25 * (1 << (m_control >> 1 & 3));
    const double steps = std::ceil(m_volts[channel] / fullScale * 32768);
    return static_cast<std::int16_t>(std::clamp(steps, -32768.0, 32767.0));
}

void BoxAdc::compare()
{
    // Hysteresis: with a threshold word of 0x00C80064, codes above 200 set the comparator, codes
    // below 100 clear it, and those from 100 to 200 keep its state. Both halves are signed.
    for (std::size_t n = 0; n < m_volts.size(); ++n) {
        if (convert(n) > static_cast<std::int16_t>(m_thresholds[n] >> 16))
            m_comparators |= 1U << n;
        else if (convert(n) < static_cast<std::int16_t>(m_thresholds[n]))
            m_comparators &= ~(1U << n);
    }
    // Comparator 0 is matrix input 2, hence the shift. Edges that follow are reported before this
    // call returns.
    m_matrix.drive(BoxMatrix::kComparators, m_comparators << 2);
}

std::optional<Lane> BoxAdc::lane() const
{
    if (!(m_control & kStreamEnabled))
        return std::nullopt;
    Pattern samples;
    for (std::size_t n = 0; n < m_volts.size(); ++n)
        samples.values.push_back(convert(n));
    return Lane{.sourceID = kAdcSource,
                .packed = false,
                .signal = {.bits = 16, .channels = 24, .waveform = std::move(samples)}};
}

BoxDacs::BoxDacs(RegisterMap& registers, const BoxMatrix& matrix) : m_matrix(matrix)
{
    registers.map(0x4004'0000, m_fixed);
    registers.map(0x4004'0030, m_low);
    registers.map(0x4004'0060, m_high);
    registers.map(0x4004'0090, m_configuration);
    registers.map(0x4004'0094, m_modes);
    registers.map(0x4004'0098, m_enables);
    registers.map(0x4004'009C, m_delay);
    registers.map(0x4005'0000, m_probeMonitors);

    registers.mapMemory(kWaveMemory, 0x200'0000, m_wave);
    // The running bit is worked out at each read and never stored; a write to it is dropped.
    registers.map(
        0x4006'0000, [this] { return m_playerControl | (isPlaying() ? kRunning : 0); },
        [this](std::uint32_t value) { m_playerControl = value & (kRepeat | kFallingEdge); });
    registers.map(0x4006'0004, m_waveBase);
    registers.map(0x4006'0008, m_sampleCount);
    registers.map(0x4006'000C, m_decimation);
}

double BoxDacs::volts(int channel) const
{
    // The configuration word must match as a whole; otherwise all channels show 0 V, whatever
    // their enable bits.
    const bool driven = m_configuration == kWorkingConfiguration && (m_enables >> channel & 1);
    return driven ? static_cast<std::int16_t>(code(channel)) * 5.0 / 32768 : 0;
}

std::uint32_t BoxDacs::code(int channel) const
{
    // Two mode bits per channel: a fixed code, or one of two codes chosen by the matrix output of
    // that channel (4 for channel 0, 15 for channel 11), or the wave.
    switch (m_modes >> 2 * channel & 3) {
    case 0: return m_fixed.at(channel);
    case 1: return (m_matrix.level(BoxMatrix::kFirstDac + channel) ? m_high : m_low).at(channel);
    case 3:
        // Samples lie in memory with their low byte first.
        if (const auto sample = playedSample(); sample && channel == 0)
            return m_wave.at(2 * *sample) | m_wave.at(2 * *sample + 1) << 8;
        return 0;
    default: return 0;
    }
}

Time BoxDacs::samplePeriod() const
{
    // Channel 0 counts even when disabled. With it alone and no delay, the period is 10 ns * 52 *
    // 2 = 1040 ns.
    const int active = std::popcount(m_enables | 1);
    return 10ns * (52 * (active + 1) + m_delay);
}

void BoxDacs::armPlayer()
{
    m_playerArmed = true;
    m_playingSince.reset();
}

void BoxDacs::onTriggerEdge(bool rising)
{
    const bool wantsRising = !(m_playerControl & kFallingEdge);
    // The direction is tested first, so an edge of the wrong kind leaves the player armed. The
    // right one uses the arming up, and later edges don't restart the wave.
    if (rising != wantsRising || !std::exchange(m_playerArmed, false))
        return;
    // Playback reads m_wave from its beginning and doesn't use the base, so only this base fits.
    if (m_waveBase != kWaveMemory)
        violation("wave player started at ", hex(m_waveBase));
    m_playingSince = now();
}

std::optional<std::size_t> BoxDacs::playedSample() const
{
    if (!m_playingSince || m_sampleCount == 0)
        return std::nullopt;
    // The position follows from the clock alone, without a timer. With a decimation of 3 each
    // sample lasts four periods. With 100 samples, 250 steps mean sample 50 when repeating, and
    // the end of the wave otherwise.
    const auto played = (now() - *m_playingSince) / (samplePeriod() * (m_decimation + 1));
    if (played >= m_sampleCount && !(m_playerControl & kRepeat))
        return std::nullopt;
    return static_cast<std::size_t>(played % m_sampleCount);
}

} // namespace sim

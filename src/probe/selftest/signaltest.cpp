/*
 * Records AP samples and judges each electrode by the frequency and the peak-to-peak amplitude of
 * its signal. Every capture appends one row of 1024 samples per electrode to m_counts, so the
 * electrode numbers in the log follow the order of the captures. judge then works through all the
 * rows without changing them.
 */
#include "probe/selftest/signaltest.h"

#include "core/numeric.h"
#include "probe/selftest/capture.h"
#include "probe/selftest/spectrum.h"

#include <algorithm>

namespace Karvelonite {

void bist_capture_channels(ReadPort<electrodePacket>& port, std::span<double> matrix,
                           std::size_t length, const Origin& origin)
{
    constexpr auto kRetryInterval = 10ms;
    const std::size_t channels = matrix.size() / length;
    electrodePacket packet{};
    std::size_t stored = 0;
    const auto take = [&] {
        if (port.Read(&packet, 1) == 0)
            return 0;
        // This turns packets, ordered by sample, into rows ordered by channel: with a length of
        // 1024, sample 5 of channel 2 goes to place 2053. The loop also stops inside a packet once
        // the rows are full, and the rest of that packet is dropped.
        for (std::size_t set = 0; set < std::size(packet.ap) && stored < length; ++set, ++stored)
            for (std::size_t channel = 0; channel < channels; ++channel)
                matrix[channel * length + stored] = packet.ap[set][channel];
        return 1;
    };
    selftest::captureUntil([&] { return stored == length; }, take, origin, kRetryInterval);
}

namespace selftest {
namespace {

constexpr std::size_t kSamplesPerElectrode = 1024;
// The amplitude bounds of 5 and 9 mV are thus about 213 and 384 counts.
constexpr double kMillivoltsPerCount = 0.0234375;
// At the 30 kHz of bist_find_peak, 1024 samples give bins 29.3 Hz wide, so these bounds lie at
// bins 39.25 and 44.37, which is why the peak is located between bins.
constexpr double kLowestHertz = 1150;
constexpr double kHighestHertz = 1300;
constexpr double kLowestMillivolts = 5;
constexpr double kHighestMillivolts = 9;
constexpr std::size_t kRequiredPercent = 90;

} // namespace

void SignalRecording::capture(int count)
{
    const std::size_t added = count * kSamplesPerElectrode;
    // The span is taken after the resize, which may move the samples.
    m_counts.resize(m_counts.size() + added);
    bist_capture_channels(m_port, std::span{m_counts}.last(added), kSamplesPerElectrode, m_origin);
}

void SignalRecording::judge() const
{
    printLine("Analyse the acquired data(AP band only).The function sets parameter 'pass' to "
              "boolean true if at least 90% of the electrodes have a frequency between ",
              kLowestHertz, " and ", kHighestHertz, " Hz and an input amplitude of ",
              kLowestMillivolts, "..", kHighestMillivolts, "mVpp.");

    const std::size_t electrodes = m_counts.size() / kSamplesPerElectrode;
    std::size_t good = 0;
    for (std::size_t electrode = 0; electrode < electrodes; ++electrode)
        good += isGood(electrode);
    // Whole numbers avoid rounding: of 960 electrodes 864 must be good, as 863 give 86300, less
    // than 86400.
    if (good * 100 < kRequiredPercent * electrodes)
        m_origin.fail(BIST_ERROR, "Probe failed: less than 90% good electrodes");
}

bool SignalRecording::isGood(std::size_t electrode) const
{
    std::array<double, kSamplesPerElectrode> row{};
    std::ranges::transform(std::span{m_counts}.subspan(electrode * row.size(), row.size()),
                           row.begin(), [](double count) { return count * kMillivoltsPerCount; });
    // The amplitude has to be taken first, because the next step overwrites the row with its
    // spectrum.
    const auto [lowest, highest] = std::ranges::minmax(row);
    const double amplitude = highest - lowest;

    bist_spectrum_magnitude(row, row.size());
    const double hertz = bist_find_peak(row).hertz;

    if (!inRange(hertz, kLowestHertz, kHighestHertz)) {
        m_origin.info("electrode ", electrode, " frequency (", hertz, "Hz) out of bound.");
        return false;
    }
    if (!inRange(amplitude, kLowestMillivolts, kHighestMillivolts)) {
        m_origin.info("electrode ", electrode, " amplitude (", amplitude, ") out of bound.");
        return false;
    }
    return true;
}

} // namespace selftest
} // namespace Karvelonite

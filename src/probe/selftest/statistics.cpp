/*
 * Reduces interleaved samples to a single noise figure: a deviation per channel and segment, the
 * mean of these per channel, then the median over the channels, which a few bad channels hardly
 * move.
 */
#include "probe/selftest/statistics.h"

#include <algorithm>
#include <cmath>

namespace Karvelonite {
namespace {

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    // Four values average places 1 and 2; five use place 2 twice. There must be at least one
    // value.
    return (values[(values.size() - 1) / 2] + values[values.size() / 2]) / 2;
}

} // namespace

double RunningStatistic::standardDeviation(int channel) const
{
    return m_count < 2 ? 0.0 : std::sqrt(m_channels[channel].squaredDeviations / (m_count - 1));
}

double ComputeNoiseStatistic(int segments, int segmentLength, double scale, double divisor,
                             int channels, std::span<const std::int16_t> samples)
{
    const std::size_t segmentSize = static_cast<std::size_t>(segmentLength) * channels;
    std::vector<double> noise(channels);
    RunningStatistic acrossSegments{channels};
    for (int segment = 0; segment < segments; ++segment) {
        RunningStatistic withinSegment{channels};
        withinSegment.add(samples.subspan(segment * segmentSize, segmentSize));
        for (int channel = 0; channel < channels; ++channel)
            noise[channel] = withinSegment.standardDeviation(channel);
        // The deviations of a segment go in as one row, so the mean below is their average over
        // the segments.
        acrossSegments.add(std::span{noise});
    }
    for (int channel = 0; channel < channels; ++channel)
        noise[channel] = acrossSegments.mean(channel);
    return median(std::move(noise)) * scale / divisor;
}

} // namespace Karvelonite

#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Karvelonite {

/// Mean and standard deviation of several channels, kept up to date by Welford's algorithm, which
/// needs no history and loses no precision to a large offset.
class RunningStatistic
{
public:
    explicit RunningStatistic(int channels) : m_channels(channels) {}

    /// Takes whole rows of one value per channel.
    template <typename Value>
    void add(std::span<Value> rows)
    {
        for (const Value* value = rows.data(); value != rows.data() + rows.size();) {
            const double count = ++m_count;
            for (Channel& channel : m_channels) {
                const double x = *value++;
                const double offMean = x - channel.mean;
                channel.mean += offMean / count;
                channel.squaredDeviations += offMean * (x - channel.mean);
            }
        }
    }

    double mean(int channel) const { return m_channels[channel].mean; }
    /// Of a sample, not of a population; 0 before the second row.
    double standardDeviation(int channel) const;

private:
    struct Channel
    {
        double mean = 0;
        double squaredDeviations = 0;
    };

    std::vector<Channel> m_channels;
    int m_count = 0;
};

/// The median, over interleaved channels, of each channel's standard deviation in units of
/// `scale` / `divisor` per count. That is averaged over segments, so that slow drift is no noise.
double ComputeNoiseStatistic(int segments, int segmentLength, double scale, double divisor,
                             int channels, std::span<const std::int16_t> samples);

} // namespace Karvelonite

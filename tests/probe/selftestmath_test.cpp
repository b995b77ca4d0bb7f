/*
 * Checks the numerical helpers of the self-tests against results that can be worked out
 * independently: a transform against the direct sum, a peak search against known sines, and a
 * noise figure against small hand-made samples.
 */
#include "probe/selftest/fourier.h"
#include "probe/selftest/spectrum.h"
#include "probe/selftest/statistics.h"

#include <gtest/gtest.h>

#include <numbers>
#include <random>

namespace Karvelonite::test {
namespace {

using std::numbers::pi;

TEST(Fourier, AgreesWithTheDirectSum)
{
    std::mt19937 random{1};
    std::uniform_real_distribution<double> part{-1, 1};
    // These cover empty and single-value input, powers of two, the primes 3 and 97, and the
    // composites 12 and 1000.
    for (const int n : {0, 1, 2, 3, 8, 12, 97, 1000, 1024}) {
        std::vector<Complex> signal(n);
        for (Complex& value : signal)
            value = {part(random), part(random)};

        std::vector<Complex> bins = signal;
        fft_transform(bins);

        for (int k = 0; k < n; ++k) {
            Complex sum;
            for (int j = 0; j < n; ++j)
                sum += signal[j] * std::polar(1.0, -2 * pi * (j * k % n) / n);
            ASSERT_LT(std::abs(bins[k] - sum), 1e-10) << "bin " << k << " of " << n;
        }
    }
}

TEST(Spectrum, FindsALineOnABinBetweenBinsOrNotAtAll)
{
    constexpr std::size_t kLength = 1024;
    std::vector<double> matrix(3 * kLength);
    const auto row = [&](std::size_t index) {
        return std::span{matrix}.subspan(index * kLength, kLength);
    };
    for (unsigned i = 0; i < kLength; ++i) {
        row(0)[i] = 50 + 3 * std::sin(2 * pi * 1171.875 * i / 30'000);
        row(1)[i] = std::sin(2 * pi * 1185 * i / 30'000);
    }

    bist_spectrum_magnitude(matrix, kLength);

    EXPECT_NEAR(bist_find_peak(row(0)).hertz, 1171.875, 1e-9);
    EXPECT_NEAR(bist_find_peak(row(0)).magnitude, 1.5, 1e-9);
    // Bins are 30000 / 1024 = 29.3 Hz apart. The nearest, bin 40 at 1171.875 Hz, is 13 Hz off, so
    // the search must interpolate to come within 7.
    EXPECT_NEAR(bist_find_peak(row(1)).hertz, 1185, 7);
    EXPECT_FALSE(std::isfinite(bist_find_peak(row(2)).hertz));
}

TEST(NoiseStatistic, IsTheMedianOfTheChannelsMeanDeviations)
{
    // Three values d apart have the standard deviation d, wherever they lie.
    const std::vector<std::int16_t> twoSegments{
        0, 7, 2, 7, 4, 7, 30'000, -10, 30'004, 0, 30'008, 10,
    };
    // Channel 0 deviates by 2 and 4 in its two segments, channel 1 by 0 and 10.
    EXPECT_DOUBLE_EQ(ComputeNoiseStatistic(2, 3, 1, 1, 2, twoSegments), 4); // of 3 and 5

    const std::vector<std::int16_t> threeChannels{0, 0, 0, 1, 9, 4, 2, 18, 8};
    // The channels deviate by 1, 9 and 4: the median is 4, scaled by 3/8.
    EXPECT_DOUBLE_EQ(ComputeNoiseStatistic(1, 3, 3, 8, 3, threeChannels), 4 * 3 / 8.0);
    EXPECT_EQ(ComputeNoiseStatistic(3, 1, 1, 1, 3, threeChannels), 0);
}

} // namespace
} // namespace Karvelonite::test

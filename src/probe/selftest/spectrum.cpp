/*
 * Turns rows of samples into magnitude spectra and finds the strongest line in one. bist_find_peak
 * expects a spectrum of full length, as bist_spectrum_magnitude leaves it, since it derives the
 * bin width from the size.
 */
#include "probe/selftest/spectrum.h"

#include "probe/selftest/fourier.h"

#include <algorithm>
#include <limits>

namespace Karvelonite {

void bist_spectrum_magnitude(std::span<double> matrix, std::size_t length)
{
    std::vector<Complex> bins;
    // The matrix must hold whole rows, because each round cuts off exactly `length` values.
    for (; !matrix.empty(); matrix = matrix.subspan(length)) {
        const std::span<double> row = matrix.first(length);
        bins.assign(row.begin(), row.end());
        fft_transform(bins);
        std::ranges::transform(bins, row.begin(), [&](const Complex& bin) {
            return std::sqrt(std::norm(bin)) / static_cast<double>(length);
        });
    }
}

SpectralPeak bist_find_peak(std::span<const double> spectrum)
{
    constexpr double kSamplesPerSecond = 30'000;

    std::size_t bin = 0;
    double peak = 0;
    // Bin 0 is the offset, and the upper half mirrors the lower one for real samples.
    for (std::size_t candidate = 1; candidate < spectrum.size() / 2; ++candidate) {
        if (spectrum[candidate] > peak) {
            bin = candidate;
            peak = spectrum[candidate];
        }
    }
    if (bin == 0)
        return {std::numeric_limits<double>::quiet_NaN(), 0};

    // The vertex of the parabola through the bin and its two neighbours.
    const double below = spectrum[bin - 1];
    const double above = spectrum[bin + 1];
    // With neighbours 2 and 3 around a peak of 4 in bin 42, the vertex is at 42 + 1/6, or 1235.4
    // Hz for 1024 samples.
    const double vertex =
        static_cast<double>(bin) + (above - below) / (2 * (2 * peak - below - above));
    return {vertex * kSamplesPerSecond / static_cast<double>(spectrum.size()), peak};
}

} // namespace Karvelonite

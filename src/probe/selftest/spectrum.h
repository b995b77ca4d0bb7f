#pragma once

#include <span>

namespace Karvelonite {

/// Replaces every row of `length` samples by its magnitude spectrum, divided by that length.
void bist_spectrum_magnitude(std::span<double> matrix, std::size_t length);

struct SpectralPeak
{
    double hertz;     ///< between the bins; not finite if the spectrum has no peak
    double magnitude; ///< of the strongest bin
};

/// The strongest line, other than the offset, in the spectrum of an AP channel.
SpectralPeak bist_find_peak(std::span<const double> spectrum);

} // namespace Karvelonite

#pragma once

#include <complex>
#include <span>
#include <vector>

namespace Karvelonite {

using Complex = std::complex<double>;

/// The forward discrete Fourier transform, in place, of any length.
void fft_transform(std::span<Complex> values);

/// The same by decimation in time. Returns false, and changes nothing, unless the length is a
/// power of two.
bool fft_radix2(std::span<Complex> values);

/// The same as a convolution with a chirp, which works for any length.
void fft_bluestein(std::span<Complex> values);

/// The circular convolution of two sequences of one length.
std::vector<Complex> fft_convolve(std::vector<Complex> x, std::vector<Complex> y);

} // namespace Karvelonite

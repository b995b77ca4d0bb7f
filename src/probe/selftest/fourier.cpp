/*
 * Computes Fourier transforms of any length. fft_transform leaves powers of two to fft_radix2 and
 * other lengths to fft_bluestein, which pads to a power of two and calls fft_convolve. That calls
 * fft_transform again, but the padded length ends the recursion in fft_radix2.
 */
#include "probe/selftest/fourier.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <numbers>

namespace Karvelonite {
namespace {

/// The point `step` / `steps` of a turn clockwise around the unit circle.
Complex clockwise(std::size_t step, std::size_t steps)
{
    const double turns = static_cast<double>(step) / static_cast<double>(steps);
    return std::polar(1.0, -2 * std::numbers::pi * turns);
}

void permuteByReversedBits(std::span<Complex> values)
{
    std::size_t reversed = 0;
    // For 8 values, `reversed` runs through 0, 4, 2, 6, 1, 5, 3, 7. Swapping only where index is
    // the smaller one exchanges each pair once, not back again.
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (index < reversed)
            std::swap(values[index], values[reversed]);
        // Counts up with the carry running from the top bit down.
        std::size_t carry = values.size() / 2;
        for (; reversed & carry; carry /= 2)
            reversed ^= carry;
        reversed |= carry;
    }
}

/// Between two of these, the forward transform runs backward.
void exchangeParts(std::span<Complex> values)
{
    for (Complex& value : values)
        value = {value.imag(), value.real()};
}

} // namespace

void fft_transform(std::span<Complex> values)
{
    if (!values.empty() && !fft_radix2(values))
        fft_bluestein(values);
}

bool fft_radix2(std::span<Complex> values)
{
    const std::size_t n = values.size();
    if (!std::has_single_bit(n))
        return false;

    // Each factor is computed from its own angle, so no rounding error builds up along the table.
    std::vector<Complex> twiddles(n / 2);
    for (std::size_t k = 0; k < twiddles.size(); ++k)
        twiddles[k] = clockwise(k, n);

    permuteByReversedBits(values);
    // The stride lets all passes share one table. For n = 8 it is 4, 2, 1: the pass with half = 2
    // uses factors 0 and 2, no turn and a quarter turn.
    for (std::size_t half = 1, stride = n / 2; half < n; half *= 2, stride /= 2) {
        for (std::size_t block = 0; block < n; block += 2 * half) {
            for (std::size_t k = 0; k < half; ++k) {
                Complex& even = values[block + k];
                Complex& odd = values[block + half + k];
                const Complex turned = odd * twiddles[k * stride];
                odd = even - turned;
                even += turned;
            }
        }
    }
    return true;
}

void fft_bluestein(std::span<Complex> values)
{
    const std::size_t n = values.size();
    // The convolution needs at least 2n - 1 places, or its wrapped end would fall on the first n
    // results. A length of 1000 is padded to 2048.
    const std::size_t padded = std::bit_ceil(2 * n + 1);
    std::vector<Complex> chirp(n);
    std::vector<Complex> chirped(padded);
    std::vector<Complex> kernel(padded);
    for (std::size_t k = 0; k < n; ++k) {
        // Whole turns are taken off as integers, where that costs no precision.
        chirp[k] = clockwise(k * k % (2 * n), 2 * n); // NOLINT(*DivideZero): n > k
        chirped[k] = values[k] * chirp[k];
        // The kernel is also needed at negative offsets, which wrap to the end. The modulo keeps k
        // = 0 at place 0.
        kernel[k] = kernel[(padded - k) % padded] = std::conj(chirp[k]);
    }

    const std::vector<Complex> convolved = fft_convolve(std::move(chirped), std::move(kernel));
    std::ranges::transform(chirp, convolved, values.begin(), std::multiplies{});
}

std::vector<Complex> fft_convolve(std::vector<Complex> x, std::vector<Complex> y)
{
    fft_transform(x);
    fft_transform(y);
    std::ranges::transform(x, y, x.begin(), std::multiplies{});

    exchangeParts(x);
    fft_transform(x);
    exchangeParts(x);
    // The exchanged forward transform lacks the 1/n of the inverse.
    for (Complex& value : x)
        value /= static_cast<double>(x.size());
    return x;
}

} // namespace Karvelonite

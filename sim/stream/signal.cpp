/*
 * Computes each sample from the waveform, packet and channel alone, so no state is carried between
 * calls. Recording and Noise get their numbers from scramble, which hashes the position instead of
 * advancing a generator. Pattern and Recording return early, while Noise and Sine are worked out
 * in counts, then rounded and clamped.
 */
#include "sim/stream/signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {
namespace {

std::uint64_t scramble(std::uint32_t seed, std::uint32_t packet, int channel)
{
    // The packet comes in as a phase below 1200, so shifted by 12 it still fits 32 bits, and a
    // channel below 4096 cannot overlap it.
    std::uint64_t x = (std::uint64_t{seed} << 32 | packet << 12 | channel) + 0x9E37'79B9'7F4A'7C15;
    x = (x ^ x >> 30) * 0xBF58'476D'1CE4'E5B9;
    x = (x ^ x >> 27) * 0x94D0'49BB'1331'11EB;
    return x ^ x >> 31;
}

/// The sum of four uniform numbers is bell-shaped enough. Its standard deviation is made 1.
double bellShaped(std::uint64_t random)
{
    double sum = 0;
    for (int i = 0; i < 4; ++i, random >>= 16)
        sum += static_cast<double>(random & 0xFFFF) / 0xFFFF - 0.5;
    // Each term has a variance of about 1/12, so four have 1/3, and the root of 3 brings the
    // deviation to 1.
    return sum * std::numbers::sqrt3;
}

} // namespace

std::int16_t Signal::sample(std::uint64_t packet, int channel) const
{
    if (std::ranges::find(flatChannels, channel) != flatChannels.end())
        return 0;

    const auto phase = static_cast<std::uint32_t>(packet % kPeriod);
    if (const auto* pattern = std::get_if<Pattern>(&waveform))
        return pattern->values[channel % pattern->values.size()];
    // The signed shift keeps the top bits and their sign: 12 bits shift by 52 and give -2048 to
    // 2047.
    if (const auto* recording = std::get_if<Recording>(&waveform))
        return static_cast<std::int16_t>(
            static_cast<std::int64_t>(scramble(recording->seed, phase, channel)) >> (64 - bits));

    double counts = 0;
    if (const auto* noise = std::get_if<Noise>(&waveform)) {
        counts = noise->deviation * bellShaped(scramble(0, phase, channel));
    } else {
        const Sine& sine = std::get<Sine>(waveform);
        // At 30,000 packets per second, 1200 packets are exactly one turn of 25 Hz, so a multiple
        // of it wraps without a jump.
        const double angle = 2 * std::numbers::pi * sine.hertz * phase / packetsPerSecond;
        counts = sine.offset + sine.peakToPeak / 2 * std::sin(angle);
    }
    const long limit = 1L << (bits - 1);
    return static_cast<std::int16_t>(std::clamp(std::lround(counts), -limit, limit - 1));
}

} // namespace sim

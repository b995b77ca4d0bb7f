#pragma once

#include <cstdint>
#include <variant>
#include <vector>

namespace sim {

/// Samples that look random, cover the whole range, and differ with seed, packet and channel.
struct Recording
{
    std::uint32_t seed = 0;
    friend bool operator==(const Recording&, const Recording&) = default;
};

/// The same values in every packet, repeated across the channels.
struct Pattern
{
    std::vector<std::int16_t> values;
    friend bool operator==(const Pattern&, const Pattern&) = default;
};

/// Noise around zero with this standard deviation, in counts.
struct Noise
{
    double deviation = 0;
    friend bool operator==(const Noise&, const Noise&) = default;
};

/// The same sine on every channel. Its frequency is a multiple of 25 Hz.
struct Sine
{
    double hertz = 0;
    double peakToPeak = 0;
    double offset = 0;
    friend bool operator==(const Sine&, const Sine&) = default;
};

/// What a converter puts out. Being a plain value, it lets the stream keep the packets that it has
/// made for as long as nothing changes.
struct Signal
{
    /// Every waveform repeats after this many packets.
    static constexpr std::uint32_t kPeriod = 1200;

    int bits = 12;
    int channels = 384;
    int packetsPerSecond = 30'000;
    std::variant<Recording, Pattern, Noise, Sine> waveform;
    std::vector<int> flatChannels; ///< defective: they read 0

    /// Packets count from the trigger.
    std::int16_t sample(std::uint64_t packet, int channel) const;

    friend bool operator==(const Signal&, const Signal&) = default;
};

/// A signal as a basestation frames it.
struct Lane
{
    std::uint8_t sourceID = 0;
    bool packed = true;
    bool isSigned = true;
    Signal signal;

    friend bool operator==(const Lane&, const Lane&) = default;
};

} // namespace sim

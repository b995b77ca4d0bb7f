/*
 * Builds test packets from simulated lanes and gives the samples that they should unpack to, so
 * that tests can compare both.
 */
#pragma once

#include "sim/stream/packet.h"
#include "tests/support/fixture.h"
#include "transport/consumer.h"

#include <cstring>

namespace Karvelonite::test {

inline sim::Lane laneOf(std::uint8_t source, int channels = 384, int bits = 12)
{
    return {source,
            true,
            true,
            {.bits = bits, .channels = channels, .waveform = sim::Recording{source}}};
}

inline kr_packet_t recordOf(const sim::ByteString& bytes)
{
    kr_packet_t packet{};
    // The bytes must not be longer than a kr_packet_t, as the copy does not check; the rest of the
    // record stays zero.
    std::memcpy(&packet, bytes.data(), bytes.size());
    return packet;
}

inline std::vector<std::int16_t> samplesOf(const sim::Lane& lane, std::uint64_t index)
{
    std::vector<std::int16_t> samples(lane.signal.channels);
    for (int channel = 0; channel < lane.signal.channels; ++channel)
        samples[channel] = lane.signal.sample(index, channel);
    return samples;
}

} // namespace Karvelonite::test

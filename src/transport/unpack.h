#pragma once

#include "transport/packet.h"

namespace Karvelonite {

/// Widens the first `count` samples of `payload` to 16 bits, or as many as it has room for, and
/// returns how many that was.
int UnpackSamples(SampleFormat format, ConstBytes payload, std::int16_t* out, int count);

/// The same on any processor and for any format: what the fast path falls back on, and is held to.
int unpackSamplesPortably(SampleFormat format, ConstBytes payload, std::int16_t* out, int count);

inline int unpackPacket(const kr_packet_t& packet, std::int16_t* out, int count)
{
    return UnpackSamples({packet.header.format}, packet.payload, out, count);
}

} // namespace Karvelonite

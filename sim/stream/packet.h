#pragma once

#include "sim/stream/signal.h"

#include <array>

namespace sim {

using ByteString = std::vector<std::uint8_t>;

/// What the FPGA puts in front of a payload.
struct Header
{
    std::uint16_t sampleCount = 0;
    std::uint8_t session = 0; ///< 0 to 15
    std::uint8_t format = 0;
    std::uint32_t timestamp = 0;
    std::uint8_t status = 0;
    std::uint8_t sourceID = 0;

    /// With the magic word and the CRC.
    std::array<std::uint8_t, 16> encode() const;
};

std::uint8_t formatOf(const Lane& lane);

/// The samples of a lane's `index`-th packet, padded to a multiple of eight bytes.
ByteString payloadOf(const Lane& lane, std::uint64_t index);

Header headerOf(const Lane& lane, std::uint64_t index, std::uint8_t session, std::uint8_t status);

/// A whole packet, for tests that make up a stream of their own.
ByteString packetOf(const Lane& lane, std::uint64_t index, std::uint8_t session = 0,
                    std::uint8_t status = 0);

} // namespace sim

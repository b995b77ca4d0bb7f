#pragma once

#include "KarvelonAPI.h"
#include "core/bits.h"

namespace Karvelonite {

inline constexpr std::uint32_t kPacketMagic = 0xF00B'ABE1;

/// The format byte of a packet header.
struct SampleFormat
{
    std::uint8_t code;

    constexpr bool isPacked() const { return code & bit(0); }
    /// Samples that are not packed are unsigned whatever this says.
    constexpr bool isUnsigned() const { return code & bit(1); }
    constexpr unsigned width() const { return (code >> 4) + 1u; }
    /// The room that one sample takes in the payload.
    constexpr unsigned storedBits() const { return isPacked() ? width() : 16; }
};

constexpr std::size_t PacketPayloadSize(const PacketHeader& header)
{
    constexpr std::size_t kGranule = 8;
    const std::size_t bytes = SampleFormat{header.format}.storedBits() * header.sampleCount / 8;
    return (bytes + kGranule - 1) / kGranule * kGranule;
}

/// Header and payload: the part of a kr_packet_t that is in use.
constexpr std::size_t packetSize(const PacketHeader& header)
{
    return sizeof header + PacketPayloadSize(header);
}

constexpr std::uint8_t sessionOf(const PacketHeader& header)
{
    return header.session >> 4;
}

constexpr PacketInfo infoOf(const PacketHeader& header)
{
    return {header.timestamp, header.status, header.sampleCount};
}

std::uint16_t PacketHeaderCRC(const PacketHeader& header);

inline constexpr int kBadMagic = -1;
inline constexpr int kBadCRC = -2;

/// The payload size, or else kBadMagic or kBadCRC. A payload that would not fit a kr_packet_t can
/// only be corruption that the CRC missed, and counts as kBadCRC.
int ValidatePacketHeader(const PacketHeader& header);

/// The first magic word that has more than a header's bytes between itself and `end`, or null.
const std::uint8_t* FindPacketMagic(const std::uint8_t* from, const std::uint8_t* end);

} // namespace Karvelonite

#include "transport/packet.h"

#include <array>
#include <utility>

namespace Karvelonite {
namespace {

constexpr std::size_t kCheckedBytes = offsetof(PacketHeader, crc);
constexpr std::uint16_t kCRCPolynomial = 0x1021;
constexpr std::uint16_t kCRCInitialValue = 0xFFFF;

/// What becomes of the CRC register when `count` zero bytes are fed to it.
constexpr std::uint16_t afterZeros(std::uint16_t crc, std::size_t count)
{
    for (std::size_t i = 0; i < 8 * count; ++i)
        crc = static_cast<std::uint16_t>(crc << 1 ^ (crc & bit(15) ? kCRCPolynomial : 0));
    return crc;
}

/// A CRC is linear, so each byte's share of it can be looked up without waiting for the others'.
template <std::size_t Offset>
constexpr auto kShareOfByte = [] {
    constexpr std::size_t kFedAt = Offset ^ 1; // the high byte of each word goes first
    std::array<std::uint16_t, 256> shares{};
    for (unsigned value = 0; value < shares.size(); ++value)
        shares[value] = afterZeros(static_cast<std::uint16_t>(value << 8), kCheckedBytes - kFedAt);
    return shares;
}();

template <std::size_t... Offset>
std::uint16_t crcOf(ConstBytes bytes, std::index_sequence<Offset...>)
{
    constexpr std::uint16_t kShareOfInitialValue = afterZeros(kCRCInitialValue, kCheckedBytes);
    return (kShareOfInitialValue ^ ... ^ kShareOfByte<Offset>[bytes[Offset]]);
}

} // namespace

std::uint16_t PacketHeaderCRC(const PacketHeader& header)
{
    return crcOf(bytesOf(header), std::make_index_sequence<kCheckedBytes>{});
}

int ValidatePacketHeader(const PacketHeader& header)
{
    if (header.magic != kPacketMagic)
        return kBadMagic;
    const std::size_t payloadSize = PacketPayloadSize(header);
    if (header.crc != PacketHeaderCRC(header) || payloadSize > sizeof kr_packet_t::payload)
        return kBadCRC;
    return static_cast<int>(payloadSize);
}

const std::uint8_t* FindPacketMagic(const std::uint8_t* from, const std::uint8_t* end)
{
    for (; std::cmp_greater(end - from, sizeof(PacketHeader)); ++from)
        if (load<std::uint32_t>(from) == kPacketMagic)
            return from;
    return nullptr;
}

} // namespace Karvelonite

/*
 * Encodes a lane's samples and header into the bytes of a packet. headerOf() derives the fields
 * from the lane and the packet index, Header::encode() adds the magic and the CRC, and payloadOf()
 * packs the samples; packetOf() joins the two parts.
 */
#include "sim/stream/packet.h"

#include <bit>

namespace sim {
namespace {

constexpr std::uint64_t kTimestampsPerSecond = 30'000;

/// What each value of a byte adds to the CRC once `bits` bits have been shifted through.
constexpr auto crcTable(int bits)
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < table.size(); ++byte) {
        unsigned crc = byte << 8;
        // Bits above the sixteenth pile up in crc but never reach the test of 0x8000, and the cast
        // below drops them.
        for (int i = 0; i < bits; ++i)
            crc = crc << 1 ^ (crc & 0x8000 ? 0x1021 : 0);
        table[byte] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr auto kCrcOfHighByte = crcTable(16);
constexpr auto kCrcOfLowByte = crcTable(8);

} // namespace

std::array<std::uint8_t, 16> Header::encode() const
{
    const std::uint32_t words[] = {0xABE1,
                                   0xF00B,
                                   sampleCount,
                                   std::uint32_t{format} << 8 | (session & 0xFu) << 4,
                                   timestamp & 0xFFFF,
                                   timestamp >> 16,
                                   std::uint32_t{sourceID} << 8 | status};
    std::array<std::uint16_t, 8> frame{};
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < std::size(words); ++i) {
        frame[i] = static_cast<std::uint16_t>(words[i]);
        crc ^= frame[i];
        // Advances the CRC by a whole word. The high byte feeds back through all 16 shifts; the
        // low byte needs 8 shifts to reach the top, so only the other 8 count for it.
        crc = kCrcOfHighByte[crc >> 8] ^ kCrcOfLowByte[crc & 0xFF];
    }
    frame.back() = crc;
    return std::bit_cast<std::array<std::uint8_t, 16>>(frame);
}

std::uint8_t formatOf(const Lane& lane)
{
    // A signed, packed lane of 12 bits gives 11 << 4 | 0 | 1, which is 0xB1.
    return static_cast<std::uint8_t>((lane.signal.bits - 1) << 4 | (lane.isSigned ? 0 : 2) |
                                     (lane.packed ? 1 : 0));
}

ByteString payloadOf(const Lane& lane, std::uint64_t index)
{
    const Signal& signal = lane.signal;
    const int room = lane.packed ? signal.bits : 16;
    // Rounds up to eight bytes: ten packed 12-bit channels fill 15 bytes and take 16.
    const std::size_t size = (room * signal.channels / 8 + 7) / 8 * 8;

    // A sample is written across three bytes, so the last one may reach past size; the spare bytes
    // are cut off at the end.
    ByteString payload(size + 3);
    for (int channel = 0; channel < signal.channels; ++channel) {
        const std::uint32_t value = signal.sample(index, channel) & ((1u << signal.bits) - 1);
        // Unpacked samples sit at the top of their 16 bits. Packed, channel 1 of a 12-bit lane
        // starts at bit 12: 0xABC is shifted by 4, and puts 0xC0 into byte 1 and 0xAB into byte 2.
        const int firstBit = channel * room + (room - signal.bits);
        for (int byte = 0; byte < 3; ++byte)
            payload[firstBit / 8 + byte] |=
                static_cast<std::uint8_t>(value << firstBit % 8 >> 8 * byte);
    }
    payload.resize(size);
    return payload;
}

Header headerOf(const Lane& lane, std::uint64_t index, std::uint8_t session, std::uint8_t status)
{
    // Multiplies first to keep the fraction: at 4000 packets per second, packet 3 gets 22, not 3 x
    // 7 = 21.
    const std::uint64_t timestamp = index * kTimestampsPerSecond / lane.signal.packetsPerSecond;
    return {static_cast<std::uint16_t>(lane.signal.channels),
            session,
            formatOf(lane),
            static_cast<std::uint32_t>(timestamp),
            status,
            lane.sourceID};
}

ByteString packetOf(const Lane& lane, std::uint64_t index, std::uint8_t session,
                    std::uint8_t status)
{
    ByteString packet = payloadOf(lane, index);
    const auto header = headerOf(lane, index, session, status).encode();
    packet.insert(packet.begin(), header.begin(), header.end());
    return packet;
}

} // namespace sim

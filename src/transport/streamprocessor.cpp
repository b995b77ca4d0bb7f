#include "transport/streamprocessor.h"

#include "core/reentrantlock.h"
#include "platform/memory.h"
#include "transport/packet.h"

#include <algorithm>
#include <utility>

namespace Karvelonite {
namespace {

constexpr std::size_t kPrefetchAhead = 2048;

} // namespace

std::unique_lock<std::mutex> StreamProcessor::lockOutStream() const
{
    std::unique_lock lock{m_mutex, std::try_to_lock};
    if (!lock)
        awaitOtherThread([&] { lock.lock(); });
    return lock;
}

void StreamProcessor::OnData(const RawBuffer& buffer)
{
    const std::lock_guard lock{m_mutex};
    m_diagnostics.bytesReceived += buffer.count;
    const Position end = buffer.data + buffer.count;
    ParsePackets(m_partialBytes > 0 ? Reassemble(buffer.data, end) : buffer.data, end);
}

void StreamProcessor::ParsePackets(Position at, Position end)
{
    while (std::cmp_greater_equal(end - at, sizeof(PacketHeader))) {
        const auto header = load<PacketHeader>(at);
        if (!accept(header)) {
            at = FindPacketMagic(at + 1, end);
            if (!at)
                return;
            continue;
        }
        const std::size_t size = packetSize(header);
        if (std::cmp_less(end - at, size))
            break;
        // The buffer was written by the card's DMA or the driver, not through this processor's
        // cache, and each packet would wait for its lines in turn.
        if (std::cmp_greater(end - at, kPrefetchAhead))
            platform::prefetch(at + kPrefetchAhead, size);
        const kr_packet_t& packet = packetAt(at, size);
        dispatch(packet);
        if (&packet == &m_partial)
            discardPartial();
        at += size;
    }
    if (at != end)
        Reassemble(at, end);
}

/// Adds to the packet that straddles buffers, and returns the position after the bytes it took.
StreamProcessor::Position StreamProcessor::Reassemble(Position at, Position end)
{
    if (m_partialBytes < sizeof(PacketHeader)) {
        if (!gather(sizeof(PacketHeader), at, end))
            return at;
        if (!accept(m_partial.header)) {
            discardPartial();
            return at;
        }
    }
    if (gather(packetSize(m_partial.header), at, end)) {
        dispatch(m_partial);
        discardPartial();
    }
    return at;
}

/// A consumer may read a whole kr_packet_t: past a packet's end it finds zeros, never the bytes of
/// an earlier packet.
void StreamProcessor::discardPartial()
{
    m_partial = {};
    m_partialBytes = 0;
}

/// Brings the partial packet up to `total` bytes; false if the buffer ends first.
bool StreamProcessor::gather(std::size_t total, Position& at, Position end)
{
    const auto count = std::min<std::size_t>(total - m_partialBytes, end - at);
    std::copy_n(at, count, bytesOf(m_partial).data() + m_partialBytes);
    at += count;
    m_partialBytes += count;
    return m_partialBytes == total;
}

bool StreamProcessor::accept(const PacketHeader& header)
{
    int verdict = ValidatePacketHeader(header);
    // Its source does not send a packet larger than the queues bound to it hold.
    if (verdict >= 0 && packetSize(header) > m_sources[header.sourceID].largestPacket)
        verdict = kBadCRC;
    if (verdict == kBadMagic)
        ++m_diagnostics.magicErrors;
    else if (verdict == kBadCRC)
        ++m_diagnostics.crcErrors;
    return verdict >= 0;
}

/// Packets are used where they lie, unless lost bytes have left them at an odd address. A copy
/// goes where the partial packet is put together, which is empty between buffers.
const kr_packet_t& StreamProcessor::packetAt(Position at, std::size_t size)
{
    if (reinterpret_cast<std::uintptr_t>(at) % alignof(kr_packet_t) == 0)
        return *reinterpret_cast<const kr_packet_t*>(at);
    std::memcpy(&m_partial, at, size);
    return m_partial;
}

void StreamProcessor::dispatch(const kr_packet_t& packet)
{
    const PacketHeader& header = packet.header;
    ++m_diagnostics.packets;
    if (header.status != 0)
        countStatus(header.status);
    if (sessionOf(header) != m_session)
        return;

    Source& source = m_sources[header.sourceID];
    source.statistics.lastTimestamp = header.timestamp;
    ++source.statistics.packets;
    source.statistics.samples += header.sampleCount;

    for (const Bound& bound : source.consumers)
        bound.consumer->OnData(packet);
    for (PacketConsumer* consumer : m_consumersOfAll)
        consumer->OnData(packet);
}

void StreamProcessor::countStatus(std::uint8_t status)
{
    m_diagnostics.statusBit2 += (status & bit(2)) != 0;
    m_diagnostics.statusBit3 += (status & bit(3)) != 0;
    m_diagnostics.statusBit4 += (status & bit(4)) != 0;
    m_diagnostics.statusBit5 += (status & bit(5)) != 0;
    m_diagnostics.statusBit7 += (status & bit(7)) != 0;
}

void StreamProcessor::Bind(PacketConsumer& consumer, std::uint8_t source, std::size_t largestPacket)
{
    const auto lock = lockOutStream();
    Source& bound = m_sources[source];
    bound.consumers.push_back({&consumer, largestPacket});
    bound.largestPacket = std::min(bound.largestPacket, largestPacket);
}

void StreamProcessor::BindAll(PacketConsumer& consumer)
{
    const auto lock = lockOutStream();
    m_consumersOfAll.push_back(&consumer);
}

void StreamProcessor::Unbind(PacketConsumer& consumer, std::uint8_t source)
{
    const auto lock = lockOutStream();
    m_sources[source].forget(consumer);
}

void StreamProcessor::UnbindAll(PacketConsumer& consumer)
{
    const auto lock = lockOutStream();
    for (Source& source : m_sources)
        source.forget(consumer);
    std::erase(m_consumersOfAll, &consumer);
}

void StreamProcessor::Source::forget(const PacketConsumer& consumer)
{
    std::erase_if(consumers, [&](const Bound& bound) { return bound.consumer == &consumer; });
    largestPacket = sizeof(kr_packet_t);
    for (const Bound& bound : consumers)
        largestPacket = std::min(largestPacket, bound.largestPacket);
}

void StreamProcessor::Reset()
{
    const auto lock = lockOutStream();
    clearStatistics();
    discardPartial();
    for (const Source& source : m_sources)
        for (const Bound& bound : source.consumers)
            bound.consumer->reset();
    for (PacketConsumer* consumer : m_consumersOfAll)
        consumer->reset();
}

void StreamProcessor::ResetStats()
{
    const auto lock = lockOutStream();
    clearStatistics();
}

void StreamProcessor::clearStatistics()
{
    m_diagnostics = {};
    for (Source& source : m_sources)
        source.statistics = {};
}

void StreamProcessor::setSession(std::uint8_t session)
{
    const auto lock = lockOutStream();
    m_session = session;
}

kr_diagstats StreamProcessor::diagnostics() const
{
    const auto lock = lockOutStream();
    return m_diagnostics;
}

kr_sourcestats StreamProcessor::sourceStatistics(std::uint8_t source) const
{
    const auto lock = lockOutStream();
    return m_sources[source].statistics;
}

} // namespace Karvelonite

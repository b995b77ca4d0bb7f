#pragma once

#include "transport/consumer.h"

#include <array>
#include <mutex>
#include <vector>

namespace Karvelonite {

/// Cuts a basestation's raw stream into packets, and hands each good one to the consumers of its
/// source and then to those of all sources.
///
/// Every function may be called while the stream runs, but not by a consumer.
class StreamProcessor final : public RawConsumer
{
public:
    /// A whole kr_packet_t must be readable from any byte of `buffer`.
    void OnData(const RawBuffer& buffer) override;
    void reset() override {}

    /// Consumers are borrowed; one that has been unbound is not running and is not called again.
    /// A consumer that holds packets of up to `largestPacket` bytes makes any larger packet of
    /// that source corrupt: its source does not send one, and the CRC has missed a fault.
    void Bind(PacketConsumer& consumer, std::uint8_t source,
              std::size_t largestPacket = sizeof(kr_packet_t));
    void BindAll(PacketConsumer& consumer);
    void Unbind(PacketConsumer& consumer, std::uint8_t source);
    void UnbindAll(PacketConsumer& consumer);

    /// Forgets the statistics, a partial packet, and whatever the consumers have buffered.
    void Reset();
    void ResetStats();

    /// Packets of any other acquisition are counted in diagnostics() and go no further.
    void setSession(std::uint8_t session);

    kr_diagstats diagnostics() const;
    kr_sourcestats sourceStatistics(std::uint8_t source) const;

private:
    using Consumers = std::vector<PacketConsumer*>;
    using Position = const std::uint8_t*;

    struct Bound
    {
        PacketConsumer* consumer;
        std::size_t largestPacket;
    };

    struct Source
    {
        kr_sourcestats statistics{};
        std::vector<Bound> consumers;
        /// What the least of its consumers holds.
        std::size_t largestPacket = sizeof(kr_packet_t);

        void forget(const PacketConsumer& consumer);
    };

    /// The stream thread holds the mutex for a whole buffer, its consumers' callbacks included,
    /// which may call in: a caller that must wait for it lets go of the system's lock meanwhile.
    std::unique_lock<std::mutex> lockOutStream() const;

    void ParsePackets(Position at, Position end);
    Position Reassemble(Position at, Position end);
    bool gather(std::size_t total, Position& at, Position end);
    void discardPartial();
    bool accept(const PacketHeader& header);
    const kr_packet_t& packetAt(Position at, std::size_t size);
    void dispatch(const kr_packet_t& packet);
    void countStatus(std::uint8_t status);
    void clearStatistics();

    mutable std::mutex m_mutex;
    kr_packet_t m_partial{};
    std::size_t m_partialBytes = 0;
    std::uint8_t m_session = 0;
    kr_diagstats m_diagnostics{};
    std::array<Source, 256> m_sources;
    Consumers m_consumersOfAll;
};

/// Keeps a consumer bound for as long as it lives. It must end before any part of the consumer
/// does.
class StreamBinding
{
public:
    StreamBinding(StreamProcessor& processor, PacketConsumer& consumer,
                  std::size_t largestPacket = sizeof(kr_packet_t))
        : m_processor(processor), m_consumer(consumer), m_largestPacket(largestPacket)
    {}
    StreamBinding(const StreamBinding&) = delete;
    StreamBinding& operator=(const StreamBinding&) = delete;
    ~StreamBinding() { m_processor.UnbindAll(m_consumer); }

    void add(std::uint8_t source) { m_processor.Bind(m_consumer, source, m_largestPacket); }
    void addAll() { m_processor.BindAll(m_consumer); }

private:
    StreamProcessor& m_processor;
    PacketConsumer& m_consumer;
    std::size_t m_largestPacket;
};

} // namespace Karvelonite

#include "sim/stream/packet.h"
#include "transport/fifo.h"
#include "transport/streamprocessor.h"

#include <benchmark/benchmark.h>

#include <deque>

// A packet's whole road from the driver's buffer to the application's row, on a fully loaded card:
// with a reader that keeps up, and with one that comes late, as applications do.

namespace Karvelonite {
namespace {

constexpr int kSources = 16;
constexpr int kChannels = 384;
constexpr std::size_t kPacketBytes = 592;
constexpr int kPacketsPerRead = 256;
constexpr int kPacketsPerRound = kSources * kPacketsPerRead;

/// What a driver's buffer holds at the default latency.
constexpr std::size_t kBufferBytes = 64 * kPacketBytes;

/// A full card sends 480,000 packets a second; a reader that comes every 100 ms finds this many of
/// each source's waiting, in slots that have long left the cache.
constexpr int kColdLag = 48'000 / kSources;
static_assert(kColdLag * kSources * kPacketBytes % kBufferBytes == 0, "whole buffers");

struct Ends
{
    Ends()
    {
        for (int i = 0; i < kPacketsPerRound; ++i) {
            const auto source = static_cast<std::uint8_t>(i % kSources);
            const sim::ByteString packet = sim::packetOf({.sourceID = source}, i / kSources);
            stream.insert(stream.end(), packet.begin(), packet.end());
        }
        stream.resize(stream.size() + sizeof(kr_packet_t));
    }

    sim::ByteString stream;
    std::vector<PacketInfo> info = std::vector<PacketInfo>(kPacketsPerRead);
    std::vector<std::int16_t> rows = std::vector<std::int16_t>(kPacketsPerRead * kChannels);
};

/// The reader takes the packets that were written `Lag` packets of each source ago.
template <int Lag>
class WholeRoad : Ends
{
public:
    WholeRoad()
    {
        for (std::uint8_t source = 0; source < kSources; ++source)
            m_processor.Bind(m_queues.emplace_back(kPacketBytes), source);
        write(Lag * kSources);
    }

    int round()
    {
        write(kPacketsPerRound);
        int packets = 0;
        for (ProbeQueue& queue : m_queues)
            packets += takePackets(queue, info.data(), rows.data(), kChannels, kPacketsPerRead);
        return packets;
    }

private:
    /// The stream goes round in whole buffers.
    void write(int packets)
    {
        for (std::size_t left = packets * kPacketBytes; left > 0; left -= kBufferBytes) {
            m_processor.OnData({&stream[m_at], kBufferBytes});
            m_at = (m_at + kBufferBytes) % (kPacketsPerRound * kPacketBytes);
        }
    }

    std::deque<ProbeQueue> m_queues;
    StreamProcessor m_processor;
    std::size_t m_at = 0;
};

/// A queue's slot: the packet in whole cache lines.
constexpr std::size_t kSlotBytes = (kPacketBytes + 63) / 64 * 64;

/// The same traffic to and from the same kind of slots, and nothing else.
template <int Lag>
class TwoCopies : Ends
{
public:
    TwoCopies()
    {
        for (auto& slots : m_slots)
            slots = makeZeroedArray<std::uint8_t>(ProbeQueue::kCapacity * kSlotBytes);
    }

    int round()
    {
        // Hidden from the compiler, so that a copy is the C library's own and not an inlined one.
        std::size_t size = kPacketBytes;
        benchmark::DoNotOptimize(size);

        for (int i = 0; i < kPacketsPerRound; ++i)
            std::memcpy(&m_slots[i % kSources][slotOf(m_first + i / kSources) * kSlotBytes],
                        &stream[i * size], size);
        for (const auto& slots : m_slots)
            for (int i = 0; i < kPacketsPerRead; ++i)
                std::memcpy(&rows[i * kChannels], &slots[slotOf(m_first - Lag + i) * kSlotBytes],
                            size);
        m_first = slotOf(m_first + kPacketsPerRead);
        return kPacketsPerRound;
    }

private:
    static int slotOf(int count) { return (count + ProbeQueue::kCapacity) % ProbeQueue::kCapacity; }

    ZeroedArray<std::uint8_t> m_slots[kSources];
    int m_first = 0;
};

template <typename Road>
void travel(benchmark::State& state)
{
    // One lap of the queues first, so that no page is touched for the first time while timing.
    static const auto road = [] {
        auto fresh = std::make_unique<Road>();
        for (int i = 0; i < ProbeQueue::kCapacity / kPacketsPerRead; ++i)
            fresh->round();
        return fresh;
    }();

    while (state.KeepRunningBatch(kPacketsPerRound)) {
        if (road->round() != kPacketsPerRound)
            state.SkipWithError("packets were lost");
        benchmark::ClobberMemory();
    }
}

BENCHMARK(travel<WholeRoad<0>>)->Name("wholeRoad");
BENCHMARK(travel<TwoCopies<0>>)->Name("twoCopies");
BENCHMARK(travel<WholeRoad<kColdLag>>)->Name("coldRoad");
BENCHMARK(travel<TwoCopies<kColdLag>>)->Name("coldCopies");

} // namespace
} // namespace Karvelonite

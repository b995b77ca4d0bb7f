#include "sim/stream/packet.h"
#include "transport/fifo.h"
#include "transport/streamprocessor.h"

#include <benchmark/benchmark.h>

// A packet's whole road from the driver's buffer to the application's row, on a fully loaded card.

namespace Karvelonite {
namespace {

constexpr int kSources = 16;
constexpr int kChannels = 384;
constexpr std::size_t kPacketBytes = 592;
constexpr int kPacketsPerRead = 256;
constexpr int kPacketsPerRound = kSources * kPacketsPerRead;

/// What a driver's buffer holds at the default latency.
constexpr std::size_t kBufferBytes = 64 * kPacketBytes;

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

class WholeRoad : Ends
{
public:
    WholeRoad()
    {
        for (std::uint8_t source = 0; source < kSources; ++source)
            m_processor.Bind(m_queues[source], source);
    }

    int round()
    {
        for (std::size_t at = 0; at < kPacketsPerRound * kPacketBytes; at += kBufferBytes)
            m_processor.OnData({&stream[at], kBufferBytes});
        int packets = 0;
        for (ProbeQueue& queue : m_queues)
            packets += takePackets(queue, info.data(), rows.data(), kChannels, kPacketsPerRead);
        return packets;
    }

private:
    ProbeQueue m_queues[kSources];
    StreamProcessor m_processor;
};

/// The same traffic to and from the same kind of slots, and nothing else.
class TwoCopies : Ends
{
public:
    TwoCopies()
    {
        for (auto& slots : m_slots)
            slots = makeZeroedArray<kr_packet_t>(ProbeQueue::kCapacity);
    }

    int round()
    {
        // Hidden from the compiler, so that a copy is the C library's own and not an inlined one.
        std::size_t size = kPacketBytes;
        benchmark::DoNotOptimize(size);

        for (int i = 0; i < kPacketsPerRound; ++i)
            std::memcpy(&m_slots[i % kSources][m_first + i / kSources], &stream[i * size], size);
        for (const auto& slots : m_slots)
            for (int i = 0; i < kPacketsPerRead; ++i)
                std::memcpy(&rows[i * kChannels], &slots[m_first + i], size);
        m_first = (m_first + kPacketsPerRead) % ProbeQueue::kCapacity;
        return kPacketsPerRound;
    }

private:
    ZeroedArray<kr_packet_t> m_slots[kSources];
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

BENCHMARK(travel<WholeRoad>)->Name("wholeRoad");
BENCHMARK(travel<TwoCopies>)->Name("twoCopies");

} // namespace
} // namespace Karvelonite

/*
 * Measures what the library takes to hand over packets that already wait in a probe's queues, once
 * as electrode records and once as single packets. OpenProbe opens a simulated probe and writes
 * one and the same packet straight into the queues of its two bands. take() does that filling off
 * the clock and then times one of the two readers. Each reader has to take all that fill() wrote,
 * because both benchmarks share one probe and leftovers would pile up from round to round.
 */
#include "api/walk.h"
#include "probe/streamingprobe.h"
#include "sim/probe/gen1probe.h"
#include "sim/stream/packet.h"
#include "tests/support/benchtop.h"

#include <benchmark/benchmark.h>

// The two ways to take the same packets from a first-generation probe.

namespace Karvelonite {
namespace {

constexpr int kSlot = test::Benchtop::kSlot;
constexpr int kChannels = 384;
constexpr int kRecords = 64;
// Indexed by streamsource_t. A record uses up 12 AP packets and one LFP packet, so a round of 64
// records is 768 + 64 = 832 packets.
constexpr std::array kPacketsOfBand{12 * kRecords, kRecords};
constexpr int kPacketsPerRound = kPacketsOfBand[0] + kPacketsOfBand[1];

class OpenProbe
{
public:
    OpenProbe()
    {
        sim::Gen1Probe::plugInto(m_benchtop.box.port(1));
        openProbe(kSlot, 1, 1);

        const sim::ByteString bytes = sim::packetOf({.signal = {10, kChannels, 30'000, {}, {}}}, 0);
        std::memcpy(&m_packet, bytes.data(), bytes.size());

        // One lap of the queues first, so that no page is touched for the first time while timing.
        for (int i = 0; i < ProbeQueue::kCapacity / kRecords; ++i) {
            fill();
            asRecords();
        }
    }

    void fill()
    {
        const auto& source = dynamic_cast<streamingprobe&>(probeAt(kSlot, 1, 1));
        for (const streamsource_t band : {SOURCE_AP, SOURCE_LFP}) {
            const auto queue = source.queue(band);
            for (int i = 0; i < kPacketsOfBand[band]; ++i)
                queue->OnData(m_packet);
        }
    }

    int asRecords()
    {
        int records = 0;
        readElectrodeData(kSlot, 1, 1, m_records.data(), &records, kRecords);
        // Converted to packets, so that take() can hold both readers to one count: 64 records give
        // 832, and 63 would give 819.
        return records * kPacketsPerRound / kRecords;
    }

    int asPackets()
    {
        int total = 0;
        for (const streamsource_t band : {SOURCE_AP, SOURCE_LFP}) {
            int packets = 0;
            // The second band goes behind what the first one brought: after 768 AP packets its
            // rows start at 768 * 384.
            readPackets(kSlot, 1, 1, band, &m_info[total], &m_rows[total * kChannels], kChannels,
                        kPacketsOfBand[band], &packets);
            total += packets;
        }
        return total;
    }

private:
    test::Benchtop m_benchtop;
    kr_packet_t m_packet{};
    std::vector<electrodePacket> m_records = std::vector<electrodePacket>(kRecords);
    std::vector<PacketInfo> m_info = std::vector<PacketInfo>(kPacketsPerRound);
    std::vector<std::int16_t> m_rows = std::vector<std::int16_t>(kPacketsPerRound * kChannels);
};

void take(benchmark::State& state, int (OpenProbe::*read)())
{
    static OpenProbe source;
    // Each packet counts as an iteration, so the time reported is that of one packet.
    while (state.KeepRunningBatch(kPacketsPerRound)) {
        state.PauseTiming();
        source.fill();
        state.ResumeTiming();
        if ((source.*read)() != kPacketsPerRound)
            state.SkipWithError("packets were lost");
    }
}

BENCHMARK_CAPTURE(take, records, &OpenProbe::asRecords)->Name("readElectrodeData");
BENCHMARK_CAPTURE(take, packets, &OpenProbe::asPackets)->Name("readPackets");

} // namespace
} // namespace Karvelonite

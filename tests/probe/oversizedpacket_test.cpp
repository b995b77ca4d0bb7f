#include "tests/probe/everyqueuerig.h"

namespace Karvelonite::test {
namespace {

/// What a read export took from one queue: a record for each packet.
using Taken = std::vector<PacketInfo>;

constexpr int kMostRecords = 4096;

Taken readProbe(int slot, int port, int dock, streamsource_t source)
{
    Taken taken(kMostRecords);
    int count = 0;
    EXPECT_EQ(readPackets(slot, port, dock, source, taken.data(), nullptr, 0, kMostRecords, &count),
              SUCCESS);
    taken.resize(count);
    return taken;
}

struct Queue
{
    const char* name;
    std::uint8_t source;
    /// In each packet that the source sends.
    int samples;
    Taken (*read)(int slot);
    bool onTheBoxOnly = false;
    /// Whether the records that the read gives tell their sample counts.
    bool readTellsSamples = true;
};

/// The most samples that a packet callback has seen in a packet of each source.
class MostSamples
{
public:
    explicit MostSamples(int slot)
    {
        EXPECT_EQ(createSlotPacketCallback(slot, &m_callback, &note, this), SUCCESS);
    }
    MostSamples(const MostSamples&) = delete;
    MostSamples& operator=(const MostSamples&) = delete;
    ~MostSamples() { destroyHandle(&m_callback); }

    int of(std::uint8_t source) const
    {
        const std::lock_guard lock{m_mutex};
        return m_most.at(source);
    }

private:
    static void note(const kr_packet_t& packet, const void* user)
    {
        auto& seen = *static_cast<MostSamples*>(const_cast<void*>(user));
        const std::lock_guard lock{seen.m_mutex};
        int& most = seen.m_most.at(packet.header.sourceID);
        most = std::max<int>(most, packet.header.sampleCount);
    }

    kr_handle_t m_callback = nullptr;
    mutable std::mutex m_mutex;
    std::array<int, 256> m_most{};
};

/// Each queue of the rig, with the source that feeds it.
const std::array<Queue, 6> kQueues{{
    {"dock 1", 0, 384, [](int slot) { return readProbe(slot, 1, 1, SOURCE_AP); }},
    {"dock 2", 1, 384, [](int slot) { return readProbe(slot, 1, 2, SOURCE_AP); }},
    {"AP band", 4, 384, [](int slot) { return readProbe(slot, 2, 1, SOURCE_AP); }},
    {"LFP band", 5, 384, [](int slot) { return readProbe(slot, 2, 1, SOURCE_LFP); }},
    {"ADC", 0x80, 24,
     [](int slot) {
         Taken taken(kMostRecords);
         int count = 0;
         EXPECT_EQ(ADC_readPackets(slot, taken.data(), nullptr, 0, kMostRecords, &count), SUCCESS);
         taken.resize(count);
         return taken;
     },
     true},
    {"motion sensor", 0xC0, 13,
     [](int slot) {
         std::vector<IMUPacket> records(kMostRecords);
         int count = 0;
         EXPECT_EQ(IMU_readPackets(slot, 1, kMostRecords, records.data(), &count), SUCCESS);
         return Taken(count);
     },
     true, false},
}};

using OversizedPacket = EveryQueueRig;

INSTANTIATE_TEST_SUITE_P(On, OversizedPacket, ValuesIn(kPlatforms), PrintToStringParamName());

// Its CRC is good, but no source sends a packet larger than its queue is made for. Trusted, it
// would reach the reader, or hide the packets that its made-up payload runs into.
TEST_P(OversizedPacket, OneThatClaimsMoreSamplesThanItsSourceSendsCountsAsCorrupt)
{
    constexpr std::uint16_t kExtraSamples = 8;
    const MostSamples seen{slot};
    for (const Queue& queue : kQueues) {
        if (queue.onTheBoxOnly && !isBox())
            continue;
        SCOPED_TRACE(queue.name);
        record(30ms);
        const Taken whole = queue.read(slot);
        ASSERT_GT(whole.size(), 10U);

        device().stream.inflateNextPacket(queue.source, kExtraSamples);
        record(30ms);
        const Taken taken = queue.read(slot);

        EXPECT_EQ(taken.size(), whole.size() - 1) << "the inflated packet alone is lost";
        if (queue.readTellsSamples) {
            std::vector<int> samples;
            std::ranges::transform(taken, std::back_inserter(samples), &PacketInfo::sampleCount);
            EXPECT_THAT(samples, Each(queue.samples));
        }
        EXPECT_EQ(seen.of(queue.source), queue.samples) << "seen by a packet callback";
        kr_diagstats diagnostics{};
        ASSERT_EQ(dbg_diagstats_read(slot, &diagnostics), SUCCESS);
        EXPECT_EQ(diagnostics.crcErrors, 1U);
        EXPECT_EQ(diagnostics.magicErrors, 0U);
        kr_sourcestats source{};
        ASSERT_EQ(dbg_sourcestats_read(slot, queue.source, &source), SUCCESS);
        EXPECT_EQ(source.packets, taken.size());
    }
}

} // namespace
} // namespace Karvelonite::test

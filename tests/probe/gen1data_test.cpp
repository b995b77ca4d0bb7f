/*
 * Tests how packets of the two bands are queued, joined into records and read. A record takes
 * twelve AP packets and one LFP packet. Some tests let the simulated probe stream and compare each
 * sample with the generated signal, others push an exact number of packets into the queues to
 * check the counts. Reading removes whole records and leaves incomplete ones in the queues, while
 * arming or closing the probe empties them.
 */
#include "api/walk.h"
#include "probe/streamingprobe.h"
#include "sim/stream/packet.h"
#include "tests/probe/gen1rig.h"

#include <thread>

namespace Karvelonite::test {
namespace {

using enum sim::Gen1Probe::Type;

// Both bytes must be the same, because read() fills the records bytewise with memset.
constexpr std::int16_t kUntouched = 0x7777;

class Gen1Data : public Gen1Rig
{
protected:
    using Counts = std::pair<int, int>;

    // Takes up to `most` records and returns those delivered. Whatever the library did not write
    // still holds kUntouched, which expectInOrder relies on for the channels a probe lacks.
    static std::vector<electrodePacket> read(int most)
    {
        std::vector<electrodePacket> records(most);
        std::memset(records.data(), kUntouched & 0xFF, most * sizeof(electrodePacket));
        int count = -1;
        EXPECT_EQ(call(readElectrodeData, records.data(), &count, most), SUCCESS);
        records.resize(std::max(count, 0));
        return records;
    }

    /// Filled and free.
    template <typename Export, typename... Source>
    static Counts counts(Export function, Source... source)
    {
        // Starts at -1, so that a count which was not written cannot pass for an empty queue.
        Counts result{-1, -1};
        EXPECT_EQ(call(function, source..., &result.first, &result.second), SUCCESS);
        return result;
    }

    /// An exact number of packets, which the stream's buffers would not deliver.
    static void enqueue(streamsource_t band, int count, int channels = 384)
    {
        const auto bytes = sim::packetOf({.signal = {10, channels, 1, sim::Pattern{{7}}, {}}}, 0);
        // Zeroed first, since a packet with fewer channels fills just the front part of the
        // structure.
        kr_packet_t packet{};
        std::memcpy(&packet, bytes.data(), bytes.size());
        // Reaches past the API into the queue that the stream would fill. The same packet is
        // pushed each time, so these records suit counting but not expectInOrder.
        const auto queue = dynamic_cast<streamingprobe&>(probeAt(slot, kPort, 1)).queue(band);
        while (count-- > 0)
            queue->OnData(packet);
    }

    /// `records` must go on from record number `first` of what the probe has converted.
    void expectInOrder(const std::vector<electrodePacket>& records, int first)
    {
        // Feed 0 is AP and feed 1 is LFP. Record n holds LFP packet n and AP packets 12n to 12n +
        // 11, so record 3 has timestamp 41 in set 5.
        const std::vector<sim::Feed> bands = hardware().feeds();
        const auto holds = [](const std::int16_t* set, const sim::Signal& band, int packet) {
            for (int channel = 0; channel < 384; ++channel)
                if (set[channel] !=
                    (channel < band.channels ? band.sample(packet, channel) : kUntouched))
                    return false;
            return true;
        };
        for (int number = first; const electrodePacket& record : records) {
            ASSERT_TRUE(holds(record.lfp, bands[1].signal, number)) << number;
            for (int set = 0; set < 12; ++set) {
                ASSERT_EQ(record.timestamp[set], 12u * number + set);
                ASSERT_TRUE(holds(record.ap[set], bands[0].signal, 12 * number + set)) << number;
            }
            ++number;
        }
    }
};

// Runs each kind of probe on each platform, with names made of the platform, an underscore and the
// kind.
class Gen1Records : public Gen1Data, public WithParamInterface<std::tuple<Platform, Gen1Kind>>
{};

INSTANTIATE_TEST_SUITE_P(On, Gen1Records, Combine(ValuesIn(kPlatforms), ValuesIn(kGen1Kinds)),
                         [](const auto& test) {
                             return PrintToString(std::get<0>(test.param)) + '_' +
                                    std::get<1>(test.param).name;
                         });

TEST_P(Gen1Records, ComeOutInOrder)
{
    const auto& [platform, kind] = GetParam();
    openNew(kind.type, platform);
    ASSERT_EQ(call(init), SUCCESS);
    device().stream.setStatus(0x41);
    record(20ms);

    const auto first = read(3);
    ASSERT_THAT(first, SizeIs(3));
    // The card makes its status byte from its own trigger lines.
    EXPECT_THAT(first[2].status, Each(platform == Platform::usb ? 0x41 : 0));
    expectInOrder(first, 0);
    // The second read must go on at record 3: nothing is lost or repeated between reads.
    const auto rest = read(50);
    EXPECT_GT(rest.size(), 20u);
    expectInOrder(rest, 3);

    // A new recording starts again at record 0, with nothing left over from the one before.
    record(20ms);
    expectInOrder(read(2), 0);
}

TEST_F(Gen1Data, EachBandsQueueHoldsItsPacketsAndLittleMore)
{
    // A header of 16 bytes and 384 samples of 10 bits.
    constexpr double kPacketBytes = 16 + 384 * 10 / 8;
    // One packet takes 496 bytes, so 16384 of them need 8126464 bytes, and the queue may use at
    // most 15 percent more.
    for (const Gen1Kind& kind : kGen1Kinds) {
        SCOPED_TRACE(kind.name);
        openNew(kind.type);
        for (const streamsource_t band : {SOURCE_AP, SOURCE_LFP}) {
            const auto queue = dynamic_cast<streamingprobe&>(probeAt(slot, kPort, 1)).queue(band);
            EXPECT_GE(queue->largestPacket(), kPacketBytes);
            EXPECT_LE(queue->storageBytes(), 1.15 * 16384 * kPacketBytes);
        }
    }
}

TEST_F(Gen1Data, OnlyWholeRecordsAreTaken)
{
    openNew(kr1);
    // 25 AP packets make two sets of twelve with one left over, but without an LFP packet no
    // record is complete.
    enqueue(SOURCE_AP, 25);
    EXPECT_THAT(read(10), IsEmpty());
    enqueue(SOURCE_LFP, 3);
    // Filled is the smaller of 25 / 12 = 2 and 3. Free follows from the fuller AP queue: (16384 -
    // 25) / 12 = 1363, rounded down.
    EXPECT_EQ(counts(getElectrodeDataFifoState), Counts(2, 1363));
    EXPECT_THAT(read(10), SizeIs(2));

    // One AP packet was left, so there are now eleven, one short of a record, although an LFP
    // packet is waiting.
    enqueue(SOURCE_AP, 10);
    EXPECT_THAT(read(10), IsEmpty());
    EXPECT_EQ(counts(getPacketFifoStatus, SOURCE_AP), Counts(11, 16373));
    EXPECT_EQ(counts(getPacketFifoStatus, SOURCE_LFP), Counts(1, 16383));

    // The twelfth packet completes a record, which closing must throw away. Counting and reading a
    // closed probe still succeed.
    enqueue(SOURCE_AP, 1);
    ASSERT_EQ(call(closeProbe), SUCCESS);
    EXPECT_EQ(counts(getElectrodeDataFifoState), Counts(0, 0));
    EXPECT_THAT(read(10), IsEmpty());
}

TEST_F(Gen1Data, ShortPacketShowsNothingOfAnEarlierOne)
{
    openNew(kr1);
    // These full packets leave 7 in all 384 channels. Arming discards them, and the short packets
    // that follow must show zeros from channel 32 on, not the old sevens.
    enqueue(SOURCE_AP, 12);
    ASSERT_EQ(arm(slot), SUCCESS);
    enqueue(SOURCE_AP, 12, 32);
    enqueue(SOURCE_LFP, 1, 32);

    const auto records = read(1);
    ASSERT_THAT(records, SizeIs(1));
    std::vector<std::int16_t> expected(32, 7);
    expected.resize(384);
    EXPECT_THAT(records[0].ap[11], ElementsAreArray(expected));
}

TEST_F(Gen1Data, UnknownSourceIsEmptyAndOnlyUhd3SaysSo)
{
    for (const Gen1Type type : {kr1, uhd3}) {
        openNew(type);
        enqueue(SOURCE_AP, 1);
        log.clear();
        EXPECT_EQ(counts(getPacketFifoStatus, streamsource_t{2}), Counts(0, 0));
        // The boolean serves as the expected size: one warning for uhd3, none for kr1.
        EXPECT_THAT(log.warnings(), SizeIs(type == uhd3));
    }
    EXPECT_THAT(log.warnings(),
                Contains("uhd3_probe::GetFifoStatus: Unsupported stream source for probe: 2"));
}

TEST_F(Gen1Data, CanBeCountedAndReadWhileTheStreamRuns)
{
    openNew(kr1);
    record(1ms);

    std::atomic<bool> streaming = true;
    std::thread time{[&] {
        for (int i = 0; i < 60; ++i)
            clock.advance(1ms);
        streaming = false;
    }};
    std::vector<electrodePacket> records;
    // The count is taken before `streaming` is looked at. Packets may arrive between the two, so
    // the loop can end with records still queued, and the read after the join fetches them.
    while (counts(getElectrodeDataFifoState).first > 0 || streaming)
        std::ranges::copy(read(2), std::back_inserter(records));
    time.join();
    std::ranges::copy(read(200), std::back_inserter(records));

    EXPECT_GT(records.size(), 125u);
    expectInOrder(records, 0);
}

} // namespace
} // namespace Karvelonite::test

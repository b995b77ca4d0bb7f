/*
 * Covers the packet path: header CRC, sizes and bandwidths, unpacking, and the queue between the
 * stream thread and a reader. A slow bit-by-bit decoder, sampleAt, sets the expected samples for
 * the library's unpacking, and the fast unpacker is compared with the portable one. The queue
 * tests push records through OnData and take them with Read, which copies, or with drain, which
 * lets the reader visit packets in their slots. While drain owns packets, a writer must not
 * overwrite them; the threaded tests check that rule with a real writer thread.
 */
#include "tests/transport/packets.h"
#include "transport/adcprobe.h"

#include <atomic>
#include <climits>
#include <future>
#include <random>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace Karvelonite::test {
namespace {

using Samples = std::vector<std::int16_t>;

Samples unpacked(const kr_packet_t& packet, int count)
{
    // One element is the least, so that data() is not null for a zero or negative count. done
    // starts at -1, which resize would turn into an enormous size if unpackData left it unset.
    Samples samples(std::max(count, 1));
    int done = -1;
    EXPECT_EQ(unpackData(&packet, samples.data(), count, &done), SUCCESS);
    samples.resize(done);
    return samples;
}

/// Reads one sample bit by bit.
std::int16_t sampleAt(const kr_packet_t& packet, int index)
{
    // The upper four bits hold the width less one. Bit 0 tells packed samples from samples in
    // 16-bit words, where the value fills the upper bits. 0xB1 gives width 12, so sample 1 starts
    // at bit 12; with 0xB0 it starts at 1 * 16 + 16 - 12 = 20.
    const int format = packet.header.format;
    const int width = format / 16 + 1;
    const int firstBit = format & 1 ? index * width : index * 16 + 16 - width;
    int value = 0;
    for (int i = 0; i < width; ++i)
        value += (packet.payload[(firstBit + i) / 8] >> (firstBit + i) % 8 & 1) << i;
    // Low bits 01 mean two's complement: at width 10, 1023 is at least 512 and becomes 1023 - 1024
    // = -1.
    const bool isNegative = (format & 3) == 1 && value >= 1 << (width - 1);
    return static_cast<std::int16_t>(isNegative ? value - (1 << width) : value);
}

std::unique_ptr<kr_packet_t> randomPacket()
{
    auto packet = std::make_unique<kr_packet_t>();
    std::ranges::generate(packet->payload, [random = std::mt19937{}]() mutable {
        return static_cast<std::uint8_t>(random());
    });
    return packet;
}

using Packets = SimTest;

TEST_F(Packets, HeaderCrcAndPayloadSizeMatchKnownValues)
{
    const std::uint8_t counting[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    EXPECT_EQ(PacketHeaderCRC(load<PacketHeader>(counting)), 0x0F17);

    // Sizes are rounded up to steps of 8 bytes: 3 * 12 bits are 4.5 bytes and give 8, 5 samples in
    // 16-bit words are 10 bytes and give 16, and 384 * 10 bits are exactly 480 bytes.
    EXPECT_EQ(PacketPayloadSize({.sampleCount = 3, .format = 0xB1}), 8u);
    EXPECT_EQ(PacketPayloadSize({.sampleCount = 5, .format = 0x90}), 16u);
    EXPECT_EQ(PacketPayloadSize({.sampleCount = 384, .format = 0x91}), 480u);
}

TEST_F(Packets, SourcePropertiesGiveTheKnownSizesAndBandwidths)
{
    const StreamSourceProperty secondGeneration{12, 24, 480'000, 16, 1};
    // 24 * 16 = 384 samples of 12 bits make 576 bytes, and 16 of header make 592. At 480,000 / 16
    // = 30,000 packets a second that is 17,760,000 bytes.
    EXPECT_EQ(secondGeneration.PayloadSize(true, false, 1), 592u);
    EXPECT_EQ(secondGeneration.Bandwidth(true, false, 1), 17'760'000u);
    EXPECT_EQ(secondGeneration.PayloadSize(true, true, 1), 56u);
    EXPECT_EQ(secondGeneration.PayloadSize(true, true, 0), 52u);
    EXPECT_EQ(StreamSourceProperty(12, 24, 480'000, 16, 4).Bandwidth(false, false, 1), 94'080'000u);
    EXPECT_EQ(StreamSourceProperty(10, 32, 390'000, 12, 1).Bandwidth(true, false, 0), 16'120'000u);
    EXPECT_EQ(StreamSourceProperty::Init2(27, 1000).Bandwidth(false, false, 0), 48u * 500);
}

TEST_F(Packets, SourcePropertiesGiveTheLargestPacketOfOneSource)
{
    const struct
    {
        const char* source;
        StreamSourceProperty property;
        std::uint32_t largest;
    } cases[] = {
        {"second generation: 384 packed samples of 12 bits", {12, 24, 480'000, 16, 1}, 592},
        {"four bases, a packet each", {12, 24, 480'000, 16, 4}, 592},
        {"first generation: 384 packed samples of 10 bits", {10, 32, 390'000, 12, 1}, 496},
        {"auxiliary ADC: 24 samples of 16 bits", {16, 12, 60'000, 2, 1}, 64},
        {"motion sensor: 13 samples of 16 bits, in 8-byte steps",
         StreamSourceProperty::Init2(27, 1000), 48},
        {"ADC mode outgrows the electrode mode: 33 samples of 16 bits",
         {3, 33, 1000, 2, 1},
         16 + 80},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.property.LargestPacketSize(), c.largest) << c.source;
}

TEST_F(Packets, UnpackingGivesKnownSamples)
{
    // The first ten bits, FF and the low two of 03, are all ones; the next ten hold 8 in their
    // upper four, and 8 << 6 is 512. Signed, that makes -1 and -512.
    kr_packet_t packet{{.format = 0x91}, {0xFF, 0x03, 0x08}};
    EXPECT_THAT(unpacked(packet, 2), ElementsAre(-1, -512));
    packet.header.format = 0x93;
    EXPECT_THAT(unpacked(packet, 2), ElementsAre(1023, 512));
    EXPECT_THAT(unpacked({{.format = 0xB0}, {0xF0, 0xFF}}, 1), ElementsAre(4095));
}

TEST_F(Packets, EveryFormatUnpacksTheWholeRecordAndNoMore)
{
    const auto packet = randomPacket();
    for (int format = 0; format < 256; ++format) {
        packet->header.format = static_cast<std::uint8_t>(format);
        // A record holds 3072 bytes of payload: width 10 gives 24,576 / 10 = 2457 samples, and the
        // six bits left over make none.
        Samples expected(3072 * 8 / (format & 1 ? format / 16 + 1 : 16));
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = sampleAt(*packet, static_cast<int>(i));

        Samples samples(expected.size());
        ASSERT_EQ(kr_UnpackData(packet.get(), samples.data(), INT_MAX), std::ssize(expected));
        ASSERT_EQ(samples, expected) << "format " << format;
    }
}

TEST_F(Packets, FastUnpackingAgreesWithPortableForEveryCount)
{
    const auto packet = randomPacket();
    const auto agree = [&](std::uint8_t format, ConstBytes payload, int count) {
        Samples fast(count + 8, 0x5555);
        Samples portable = fast;
        return UnpackSamples({format}, payload, fast.data(), count) ==
                   unpackSamplesPortably({format}, payload, portable.data(), count) &&
               fast == portable;
    };
    for (const int format : {0x91, 0x93, 0xB1, 0xB3})
        for (int count = 0; count < 2470; ++count)
            ASSERT_TRUE(agree(static_cast<std::uint8_t>(format), packet->payload, count)) << count;
    // last(size) puts the end of the view at the end of the payload. 25 samples of 12 packed bits
    // would need 38 bytes, so for smaller sizes both unpackers must stop at the bytes they are
    // given.
    for (int format = 0; format < 256; ++format)
        for (int size = 0; size < 40; ++size)
            ASSERT_TRUE(agree(static_cast<std::uint8_t>(format),
                              ConstBytes{packet->payload}.last(size), 25));
}

TEST_F(Packets, UnpackingRefusesNullAndIgnoresANegativeCount)
{
    const kr_packet_t packet{{.format = 0xB1}};
    std::int16_t sample = 7;
    int done = -1;
    EXPECT_THAT(unpacked(packet, INT_MIN), IsEmpty());
    EXPECT_EQ(unpackData(&packet, nullptr, 1, &done), PARAMETER_INVALID);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(unpackData(nullptr, &sample, 1, nullptr), PARAMETER_INVALID);
    EXPECT_EQ(unpackData(&packet, nullptr, 0, nullptr), SUCCESS);
    EXPECT_EQ(kr_UnpackData(nullptr, &sample, 1), 0);
}

#ifdef __linux__
TEST(PacketQueue, HasAllItsPagesBeforeTheStreamNeedsThem)
{
    ProbeQueue queue{592};
    // One empty packet is pushed so that drain has a slot to show; the header lies right before
    // its payload, which gives the address where the storage starts.
    queue.OnData({});
    std::uintptr_t start = 0;
    queue.drain(1, [&](const QueuedPacket& slot) {
        start = std::bit_cast<std::uintptr_t>(slot.payload.data()) - sizeof(PacketHeader);
    });
    const std::size_t page = sysconf(_SC_PAGESIZE);
    const std::size_t size = start % page + queue.storageBytes();
    std::vector<unsigned char> pages((size + page - 1) / page);

    // mincore takes an address on a page boundary, so start is rounded down and the size grown by
    // the same amount. The low bit of each result byte tells whether that page is in memory.
    ASSERT_EQ(mincore(std::bit_cast<void*>(start - start % page), size, pages.data()), 0);

    EXPECT_EQ(std::ranges::count_if(pages, [](int state) { return state % 2 == 0; }), 0);
}
#endif

TEST_F(Packets, AFullQueueDropsItsOldestAndIsReadAcrossItsEnd)
{
    fifo<kr_packet_t, 8> queue{592};
    for (int i = 0; i < 13; ++i)
        queue.OnData(recordOf(sim::packetOf(laneOf(1), i)));
    int filled = 0;
    int free = -1;
    queue.GetStatus(&filled, &free);
    EXPECT_EQ(filled, 8);
    EXPECT_EQ(free, 0);

    std::vector<kr_packet_t> packets(9);
    std::memset(packets.data(), 0xFF, packets.size() * sizeof(kr_packet_t));
    EXPECT_EQ(queue.Read(packets.data(), -1), 0);
    ASSERT_EQ(queue.Read(packets.data(), 9), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(unpacked(packets[i], 384), samplesOf(laneOf(1), i + 5));
        EXPECT_THAT(std::span{packets[i].payload}.subspan(384 * 12 / 8), Each(0));
    }
    EXPECT_EQ(queue.Read(packets.data(), 9), 0);
}

TEST_F(Packets, AQueueTakesPacketsWhileItsReaderUnpacksButNeverOverThem)
{
    // The queue has eight slots and the reader takes four. With 4 queued, 4 pushes fit. With 8
    // queued, the first push already needs a slot that the reader holds. Emptying a queue of 6
    // does not free the taken slots either: two pushes fit and the third waits.
    const struct
    {
        const char* what;
        int queued;
        bool emptied;
        int pushedMeanwhile;
        bool writerWaits;
        int firstLeft;
        int left;
    } cases[] = {
        {"into the slots behind the taken packets, the stream goes on", 4, false, 4, false, 4, 4},
        {"into a full queue, it waits to overwrite them", 8, false, 8, true, 8, 8},
        {"into a queue emptied meanwhile, it still waits for them", 6, true, 8, true, 6, 8},
    };
    constexpr int kTaken = 4;
    const sim::Lane lane = laneOf(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fifo<kr_packet_t, 8> queue{592};
        const auto push = [&](int index) { queue.OnData(recordOf(sim::packetOf(lane, index))); };
        for (int i = 0; i < c.queued; ++i)
            push(i);

        std::promise<void> pushed;
        std::jthread writer;
        int visited = 0;
        Samples samples(384);
        queue.drain(kTaken, [&](const QueuedPacket& packet) {
            if (visited == 0) {
                if (c.emptied)
                    queue.reset();
                writer = std::jthread{[&] {
                    for (int i = 0; i < c.pushedMeanwhile; ++i)
                        push(c.queued + i);
                    pushed.set_value();
                }};
                // Where the writer should wait, 100 ms without an end count as waiting; where it
                // should finish, the long limit allows for a slow machine.
                const auto waited = pushed.get_future().wait_for(c.writerWaits ? 100ms : 10s);
                EXPECT_EQ(waited == std::future_status::timeout, c.writerWaits);
            }
            unpackPacket(packet, samples.data(), 384);
            EXPECT_EQ(samples, samplesOf(lane, visited));
            ++visited;
        });
        writer.join();

        std::vector<kr_packet_t> left(9);
        ASSERT_EQ(queue.Read(left.data(), 9), c.left) << "as a locked reader would have left";
        for (int i = 0; i < c.left; ++i)
            EXPECT_EQ(unpacked(left[i], 384), samplesOf(lane, c.firstLeft + i));
    }
}

// The stream thread pushes without the lock until it reaches a packet that the reader still owns.
TEST_F(Packets, AQueueStaysExactWhileItsStreamItsReaderAndItsEmptyingRunTogether)
{
    constexpr int kRounds = 10;
    constexpr int kPushesARound = 5000;
    constexpr int kLeft = 8;
    // Sixteen kinds are twice the queue's slots, so packets 8 pushes apart, which can share a
    // slot, are of different kinds and a mix-up shows.
    constexpr int kKinds = 16;
    std::vector<kr_packet_t> kinds;
    for (int i = 0; i < kKinds; ++i)
        kinds.push_back(recordOf(sim::packetOf(laneOf(1), i)));

    fifo<kr_packet_t, 8> queue{592};
    std::atomic<int> seen = 0;
    std::atomic<int> emptied = 0;
    std::atomic<bool> emptying = true;
    std::jthread emptier{[&] {
        while (emptying) {
            queue.reset();
            ++emptied;
            std::this_thread::yield();
        }
    }};
    std::uint32_t pushed = 0;
    std::atomic<bool> pushing = true;
    std::jthread writer{[&] {
        const auto push = [&] {
            kr_packet_t packet = kinds[pushed % kKinds];
            packet.header.timestamp = pushed++;
            queue.OnData(packet);
        };
        // However the threads are scheduled, the reader takes packets and the queue is emptied
        // while the stream runs, in every round.
        for (int round = 0; round < kRounds; ++round) {
            const int seenBefore = seen;
            const int emptiedBefore = emptied;
            for (int i = 0; i < kPushesARound; ++i)
                push();
            while (seen == seenBefore || emptied == emptiedBefore) {
                push();
                std::this_thread::yield();
            }
        }
        // The last few stay for the reader to find.
        emptying = false;
        // The emptier is joined before the last pushes, as a late reset would remove them. pushing
        // is cleared after them, so the reader's final drain finds the newest packet.
        emptier.join();
        for (int i = 0; i < kLeft; ++i)
            push();
        pushing = false;
    }};

    std::int64_t last = -1;
    int damaged = 0;
    const auto visit = [&](const QueuedPacket& packet) {
        // Lets the stream run while the reader owns packets, even on a single core.
        std::this_thread::yield();
        const std::uint32_t index = packet.header.timestamp;
        const kr_packet_t& sent = kinds[index % kKinds];
        // Gaps are allowed, since the queue drops packets and is emptied, but indices must rise
        // and the payload must be that of its kind. last is signed and wider than index, so its
        // first value, -1, lies below index 0.
        damaged +=
            index <= last ||
            !std::equal(packet.payload.begin(),
                        packet.payload.begin() + PacketPayloadSize(sent.header), sent.payload);
        last = index;
        ++seen;
    };
    while (pushing)
        queue.drain(3, visit);
    writer.join();
    queue.drain(kLeft, visit);

    EXPECT_EQ(damaged, 0);
    EXPECT_EQ(last, pushed - 1) << "the last packet stays";
    EXPECT_GT(seen.load(), kLeft);
}

TEST_F(Packets, ReadingFillsOneRowForEachPacketThatHasSamples)
{
    ADCProbe adc{{16, 12, 60'000, 2, 1}};
    const auto push = [&](Samples values, int index) {
        sim::Lane lane = laneOf(0x80, static_cast<int>(values.size()));
        lane.signal.waveform = sim::Pattern{values};
        adc.OnData(recordOf(sim::packetOf(lane, index, 0, 0x40)));
    };
    push({1, 2, 3, 4}, 10);
    push({}, 11);
    push({-5, 6}, 12);
    push({7}, 13);

    PacketInfo info[3];
    Samples rows(9, 99);
    // Rows are three samples wide: packet 10 is cut to 1, 2, 3 though its info still says 4,
    // packet 11 has no samples and takes no row, and packet 12 leaves its third place at 99.
    ASSERT_EQ(adc.ReadPackets(info, rows.data(), 3, 3), 3);
    EXPECT_THAT(rows, ElementsAre(1, 2, 3, -5, 6, 99, 99, 99, 99));
    EXPECT_THAT(
        info, ElementsAre(FieldsAre(10, 0x40, 4), FieldsAre(11, 0x40, 0), FieldsAre(12, 0x40, 2)));
    EXPECT_EQ(adc.ReadPackets(nullptr, nullptr, 3, 5), 1);
}

} // namespace
} // namespace Karvelonite::test

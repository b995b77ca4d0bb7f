/*
 * Feeds byte streams to a StreamProcessor and compares the packets that its consumers get and the
 * counts that it keeps. Tests build packets, join, spoil or cut them, and send them with feed() in
 * buffers of a chosen size. The fixture's collector is bound to all sources and keeps the used
 * bytes of a packet, so results can be compared byte for byte. Further consumers are bound within
 * a test to check limits, bindings and callbacks.
 */
#include "tests/transport/packets.h"
#include "transport/fifo.h"
#include "transport/packet.h"
#include "transport/streamcallback.h"

namespace Karvelonite::test {
namespace {

using sim::ByteString;

ByteString joined(const std::vector<ByteString>& parts)
{
    ByteString all;
    for (const ByteString& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

ByteString packet(int index, std::uint8_t source = 5)
{
    // Sixteen samples of 12 bits are 24 bytes, which with the header of 16 make 40; offsets and
    // byte counts in the tests rest on that size.
    return sim::packetOf(laneOf(source, 16), index);
}

ByteString spoiled(ByteString bytes, std::size_t offset)
{
    bytes[offset] ^= 1;
    return bytes;
}

struct Collector final : PacketConsumer
{
    void OnData(const kr_packet_t& received) override
    {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&received) % alignof(kr_packet_t), 0u);
        const kr_packet_t whole = received;
        const ConstBytes used = bytesOf(whole).first(packetSize(whole.header));
        packets.emplace_back(used.begin(), used.end());
    }
    void reset() override { packets.clear(); }

    std::vector<ByteString> packets;
};

class StreamProcessing : public SimTest
{
protected:
    StreamProcessing() { processor->BindAll(all); }

    void feed(const ByteString& stream, std::size_t bufferSize = SIZE_MAX)
    {
        for (ConstBytes rest = stream; !rest.empty();) {
            const ConstBytes piece = rest.first(std::min(bufferSize, rest.size()));
            // Each piece gets a buffer of its own with a zeroed record behind it, as a consumer
            // may copy a whole kr_packet_t even for a short packet. The buffer is gone after the
            // call, so the processor must carry over a packet that is split between pieces.
            ByteString buffer(piece.size() + sizeof(kr_packet_t));
            std::ranges::copy(piece, buffer.begin());
            processor->OnData({buffer.data(), piece.size()});
            rest = rest.subspan(piece.size());
        }
    }

    Collector all;
    std::shared_ptr<StreamProcessor> processor = std::make_shared<StreamProcessor>();
};

TEST_F(StreamProcessing, GivesTheSamePacketsHoweverTheStreamIsCut)
{
    std::vector<ByteString> packets;
    // The counts include packets of a header alone and one of 2048 * 12 / 8 = 3072 bytes, the
    // largest payload that a record holds.
    for (const int channels : {16, 0, 384, 3, 0, 0, 2048, 24, 0})
        packets.push_back(sim::packetOf(laneOf(7, channels), packets.size()));
    const ByteString stream = joined(packets);

    for (std::size_t size = 1; size < stream.size() + 50; size += size < 100 ? 1 : 37) {
        // Reset() empties the collector and the counters too; without it, the packets of one
        // buffer size would add to those of the next.
        processor->Reset();
        feed(stream, size);
        ASSERT_EQ(all.packets, packets) << "buffers of " << size;
        ASSERT_THAT(processor->diagnostics(),
                    FieldsAre(stream.size(), 9, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    }
}

TEST_F(StreamProcessing, APacketThatIsCopiedEndsInZerosBehindIt)
{
    struct WholeRecords final : PacketConsumer
    {
        void OnData(const kr_packet_t& received) override { last = received; }
        void reset() override {}
        kr_packet_t last{};
    } whole;
    processor->BindAll(whole);
    // The large packet goes first to leave its bytes wherever packets are copied to; the small one
    // after it would then show them behind its end.
    const ByteString large = sim::packetOf(laneOf(5, 2048), 0);
    const ByteString small = sim::packetOf(laneOf(5, 16), 1);
    const ByteString garbage(7, 0xE1);

    const struct
    {
        const char* what;
        ByteString stream;
        std::size_t bufferSize;
    } cases[] = {
        {"put together from two buffers", joined({large, small}), large.size() + 10},
        {"at an odd address after lost bytes", joined({garbage, large, small}), SIZE_MAX},
        {"at an odd address, then put together", joined({garbage, large, small}),
         garbage.size() + large.size() + 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        processor->Reset();
        whole.last = {};
        feed(c.stream, c.bufferSize);

        const ConstBytes record = bytesOf(whole.last);
        ASSERT_EQ(ByteString(record.begin(), record.begin() + small.size()), small);
        EXPECT_THAT(record.subspan(small.size()), Each(0));
    }
}

TEST_F(StreamProcessing, CountsCorruptionAndRecovers)
{
    const struct
    {
        const char* what;
        ByteString bad;
        // Offsets into the joined stream. A good packet has 40 bytes, so 48 cuts the bad one after
        // 8 bytes of its header, and {40, 80} puts the garbage into a buffer of its own.
        std::vector<std::size_t> cuts;
        unsigned magicErrors, crcErrors;
    } cases[] = {
        {"garbage that leaves the rest at an odd address", ByteString(7, 0xE1), {}, 1, 0},
        {"magic", spoiled(packet(1), 2), {}, 1, 0},
        {"CRC", spoiled(packet(1), 8), {}, 0, 1},
        {"payload too long for a record", sim::packetOf(laneOf(5, 2056), 1), {}, 0, 1},
        {"split header: magic, then its payload", spoiled(packet(1), 2), {48}, 2, 0},
        {"split header: CRC, then its payload", spoiled(packet(1), 15), {48}, 1, 1},
        {"a buffer of nothing but garbage", ByteString(40, 0), {40, 80}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        processor->Reset();
        const ByteString stream = joined({packet(0), c.bad, packet(2), packet(3)});
        auto from = stream.begin();
        for (const std::size_t cut : c.cuts) {
            feed({from, stream.begin() + cut});
            from = stream.begin() + cut;
        }
        feed({from, stream.end()});

        EXPECT_THAT(all.packets, ElementsAre(packet(0), packet(2), packet(3)));
        EXPECT_EQ(processor->diagnostics().magicErrors, c.magicErrors);
        EXPECT_EQ(processor->diagnostics().crcErrors, c.crcErrors);
    }
}

TEST_F(StreamProcessing, APacketLargerThanItsSourcesQueueHoldsIsCorrupt)
{
    // Holds packets of up to 40 bytes. One of 384 samples has 16 + 576 = 592, which is refused for
    // source 5 but passes for source 6, as the limit belongs to the bound source.
    AuxiliaryQueue queue{packet(0).size()};
    const ByteString tooLarge = sim::packetOf(laneOf(5, 384), 1);
    const ByteString ofAnotherSource = sim::packetOf(laneOf(6, 384), 3);
    {
        StreamBinding binding{*processor, queue, queue.largestPacket()};
        binding.add(5);
        feed(joined({packet(0), tooLarge, packet(2), ofAnotherSource}));
    }
    EXPECT_THAT(all.packets, ElementsAre(packet(0), packet(2), ofAnotherSource));
    EXPECT_EQ(queue.filled(), 2);
    EXPECT_EQ(processor->diagnostics().packets, 3u);
    EXPECT_EQ(processor->diagnostics().crcErrors, 1u);

    // Given one directly, the queue drops it rather than cut it short.
    queue.OnData(recordOf(tooLarge));
    EXPECT_EQ(queue.filled(), 2);

    // Once the queue is unbound, the source may send it.
    feed(tooLarge);
    EXPECT_EQ(all.packets.back(), tooLarge);
    EXPECT_EQ(processor->diagnostics().crcErrors, 1u);
}

TEST_F(StreamProcessing, CountsEverySessionButPassesOnlyTheCurrent)
{
    processor->setSession(4);
    const sim::Lane lane = laneOf(5, 16);
    feed(joined({sim::packetOf(lane, 1, 4, 0xFF), sim::packetOf(lane, 2, 4, 0x3C),
                 sim::packetOf(lane, 3, 4, 0x1C), sim::packetOf(lane, 4, 3, 0x0C),
                 sim::packetOf(lane, 5, 5, 0x47)}));

    EXPECT_THAT(all.packets, SizeIs(3));
    EXPECT_THAT(processor->sourceStatistics(5), FieldsAre(3, 3, 48, 0));
    // Five packets of 40 bytes count, though the two of sessions 3 and 5 do not reach the
    // collector. Bits 2 to 5 of the flags are set in five, four, three and two packets, which
    // gives those counts.
    EXPECT_THAT(processor->diagnostics(), FieldsAre(200, 5, 0, 0, 0, 5, 4, 3, 2, 1, 0));

    processor->ResetStats();
    EXPECT_EQ(processor->sourceStatistics(5).packets, 0u);
    EXPECT_EQ(processor->diagnostics().bytesReceived, 0u);
    EXPECT_THAT(all.packets, SizeIs(3));
}

TEST_F(StreamProcessing, ResetDiscardsAPartialPacket)
{
    ByteString half = packet(0);
    // Twenty bytes are the whole header and 4 bytes of payload; left in place, they would take the
    // start of the next packet as their rest.
    half.resize(20);
    feed(half);
    processor->Reset();
    feed(packet(1));
    EXPECT_THAT(all.packets, ElementsAre(packet(1)));
}

TEST_F(StreamProcessing, EachBindingDeliversUntilItIsUndone)
{
    Collector some;
    const ByteString stream = joined({packet(0, 5), packet(0, 6), packet(0, 7)});
    {
        StreamBinding binding{*processor, some};
        binding.add(5);
        binding.add(5);
        binding.add(6);
        // Leaves nothing of the two add(5) calls. Source 5 then comes once, through addAll, while
        // source 6, still bound by itself as well, comes twice.
        processor->Unbind(some, 5);
        binding.addAll();
        feed(stream);
    }
    feed(stream);
    EXPECT_THAT(some.packets, ElementsAre(packet(0, 5), packet(0, 6), packet(0, 6), packet(0, 7)));
}

TEST_F(StreamProcessing, CallbacksOfASourceGoFirstAndMayThrowOrOutliveTheirParent)
{
    static std::string calls;
    calls.clear();
    const auto note = [](const kr_packet_t&, const void* user) {
        calls += static_cast<const char*>(user);
        throw 1;
    };
    auto parent = std::make_unique<krobject>(nullptr);
    kr_streamcallback everything{*parent, processor, note, "a"};
    kr_streamcallback one{*parent, processor, note, "5", 5};

    feed(joined({packet(0, 5), packet(0, 6), packet(1, 5)}));
    // Source 5 calls "5" before "a" although "a" was bound first; source 6 calls "a" alone. A
    // throw does not stop the next call, and five throws leave just two lines in the log.
    EXPECT_EQ(calls, "5aa5a");
    EXPECT_THAT(log.errors(), SizeIs(2));

    // The callbacks are destroyed on leaving the test, so after their parent.
    parent.reset();
    processor.reset();
}

} // namespace
} // namespace Karvelonite::test

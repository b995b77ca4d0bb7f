/*
 * Feeds 100 packets straight into the stream processor and counts the allocations made until a
 * callback and a queue reader have received them.
 */
#include "api/walk.h"
#include "tests/probe/gen2rig.h"
#include "tests/support/allocations.h"
#include "tests/transport/packets.h"

#include <algorithm>

namespace Karvelonite::test {
namespace {

using Streaming = Gen2Rig;

// The simulated drivers allocate, so the test itself hands over the buffers in their place.
TEST_F(Streaming, NothingAllocatesBetweenTheDriversBufferAndTheApplication)
{
    constexpr int kPackets = 100;
    constexpr std::size_t kBufferBytes = 2000;

    attach(kKr2mMs);
    start();
    // Static, because a lambda passed as a plain function pointer cannot capture; it is reset as
    // it outlives one run.
    static int called;
    called = 0;
    kr_handle_t callback = nullptr;
    ASSERT_EQ(createSlotPacketCallback(
                  slot, &callback, [](const kr_packet_t&, const void*) { ++called; }, nullptr),
              SUCCESS);
    StreamProcessor& processor = *basestationAt(slot).streamProcessor();

    // Three stray bytes force a resynchronisation, and leave the rest at odd addresses.
    sim::ByteString stream;
    for (int index = 0; index < kPackets; ++index) {
        const sim::ByteString packet = sim::packetOf(laneOf(0), index);
        stream.insert(stream.end(), packet.begin(), packet.end());
        if (index == 0)
            stream.resize(stream.size() + 3);
    }
    const std::size_t length = stream.size();
    // Room behind the last packet that `length` leaves out, so the processor is never handed it as
    // data.
    stream.resize(length + sizeof(kr_packet_t));

    // All buffers are made before the measured call, so that they do not count.
    std::vector<PacketInfo> info(kPackets);
    std::vector<std::int16_t> samples(kPackets * 384);
    int filled = 0;
    int read = 0;
    const auto receiveAndRead = [&] {
        for (std::size_t at = 0; at < length; at += kBufferBytes)
            processor.OnData({&stream[at], std::min(kBufferBytes, length - at)});
        // Asked before the read, which takes the packets out of the queue.
        getPacketFifoStatus(slot, 1, 1, SOURCE_AP, &filled, nullptr);
        readPackets(slot, 1, 1, SOURCE_AP, info.data(), samples.data(), 384, kPackets, &read);
    };

    EXPECT_EQ(allocationsIn(receiveAndRead), 0u);
    EXPECT_THAT((std::array{called, filled, read}), Each(kPackets));
    // The three stray bytes count as one error, and no packet is lost to them.
    EXPECT_EQ(processor.diagnostics().magicErrors, 1u);
    EXPECT_EQ(destroyHandle(&callback), SUCCESS);
}

} // namespace
} // namespace Karvelonite::test

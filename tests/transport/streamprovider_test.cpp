/*
 * Runs one stream provider over a simulated USB or PCIe device and checks what reaches its
 * consumers, including after driver calls are made to fail. A fixture attaches the device, opens
 * the matching io and connects its provider to a stream processor, which fills a queue with the
 * samples of lane 2. A test then starts the stream, advances the simulated clock and compares
 * packet counts, queued timestamps, logged errors and open handles. Driver faults are planned on
 * the simulated computer before the start or clock step that is meant to hit them.
 */
#include "tests/transport/creation.h"
#include "tests/transport/packets.h"
#include "transport/fifo.h"
#include "transport/fpgamanio.h"
#include "transport/ftdiio.h"
#include "transport/streamcallback.h"
#include "transport/streamprovider.h"

namespace Karvelonite::test {
namespace {

// 2368 bytes, the default length of one buffer. Two lanes yield 60 packets a millisecond, so the
// default start fills 15 such buffers in that time with nothing left over.
constexpr std::size_t kFourPackets = 4 * 592;

// Works over either simulated device class, whose constructors it inherits. With sending off it
// reports no lanes, so the device stays attached but falls silent, which is how the tests bring
// about a read that times out.
template <typename Base>
struct TwoLanes final : Base
{
    using Base::Base;
    std::vector<sim::Lane> lanes() override
    {
        return sending ? std::vector{laneOf(1), laneOf(2)} : std::vector<sim::Lane>{};
    }

    // Atomic because a test flips it in the middle of a stream, while another thread may be asking
    // for the lanes.
    std::atomic<bool> sending = true;
};

/// Every buffer that a provider hands on, by its length.
struct Lengths final : RawConsumer
{
    void OnData(const RawBuffer& buffer) override { seen.push_back(buffer.count); }
    // Keeps the recorded lengths, so buffers from before a restart would still be counted.
    void reset() override {}

    std::vector<std::size_t> seen;
};

enum class Link
{
    usb,
    pcie,
};

// Owns the whole path from device to queue. The two raw pointers refer to the object that attach
// returned by reference, seen through its common base and its switch, so the tests need not know
// which link they run on.
class Providing : public SimTest
{
protected:
    explicit Providing(Link link)
    {
        if (link == Link::usb) {
            auto& box = computer.attach<TwoLanes<sim::UsbDevice>>("1234");
            sending = &box.sending;
            device = &box;
            io = ftdiIO::TryCreate("1234");
        } else {
            auto& card = computer.attach<TwoLanes<sim::PciDevice>>(0);
            sending = &card.sending;
            device = &card;
            io = fpgamanIO::tryOpenDevice(0);
            io->open();
        }
        provider = io->getStreamProvider();
        provider->AddConsumer(*processor);
        processor->Bind(queue, 2);
    }

    // Restarts the stream from any state, including the first time, when the stop meets a provider
    // that never ran. If the provider's start throws, the trigger is skipped and the device stream
    // stays armed without being triggered.
    void start(std::size_t size = kFourPackets)
    {
        // Stopped before the reset, so that buffers of the old run are not added to the fresh
        // diagnostics.
        provider->stop();
        processor->Reset();
        withStream(&sim::DataStream::arm);
        provider->start(4, size, sizeof(kr_packet_t));
        // Triggered only once the provider is reading, so the first packet is not missed and
        // timestamps can be checked from 0.
        withStream(&sim::DataStream::trigger);
    }

    void withStream(void (sim::DataStream::*action)())
    {
        // The device's own mutex guards its stream against use from other threads during the
        // action.
        const std::lock_guard lock{device->mutex};
        (device->stream.*action)();
    }

    // Counts packets of both lanes, whereas the queue receives lane 2 only: 60 counted here leave
    // 30 in the queue. Taking the difference lets a test call it repeatedly within one run.
    unsigned packetsIn(sim::Time duration)
    {
        const unsigned before = processor->diagnostics().packets;
        clock.advance(duration);
        return processor->diagnostics().packets - before;
    }

    // Declared ahead of the processor that is bound to it, so it is destroyed after the fixture's
    // reference to that processor.
    fifo<kr_packet_t, 512> queue{592};
    std::shared_ptr<StreamProcessor> processor = std::make_shared<StreamProcessor>();
    sim::Device* device;
    std::atomic<bool>* sending;
    std::shared_ptr<krIO> io;
    std::shared_ptr<krStreamProvider> provider;
};

// The parameter can be read while the fixture is still being constructed, because GetParam is
// static and googletest sets the value beforehand.
struct EitherProvider : WithParamInterface<Link>, Providing
{
    EitherProvider() : Providing(GetParam()) {}
};

struct UsbProvider : Providing
{
    UsbProvider() : Providing(Link::usb) {}
};

struct PcieProvider : Providing
{
    PcieProvider() : Providing(Link::pcie) {}
};

INSTANTIATE_TEST_SUITE_P(, EitherProvider, Values(Link::usb, Link::pcie),
                         [](const auto& row) { return row.param == Link::usb ? "Usb" : "Pcie"; });

TEST_P(EitherProvider, DeliversEverySampleInOrderAcrossBuffers)
{
    // 640 is no multiple of the 592-byte packet: the first buffer ends 48 bytes into the second
    // packet, so packets have to be pieced together across buffers.
    start(640);
    std::this_thread::sleep_for(5ms); // idle reads time out meanwhile
    // 10 ms bring 600 packets, 300 of them for the queue's lane, which fits its 512 places and
    // matches the loop below.
    clock.advance(10ms);

    PacketInfo info;
    std::vector<std::int16_t> samples(384);
    for (unsigned index = 0; index < 300; ++index) {
        ASSERT_EQ(takePackets(queue, &info, samples.data(), 384, 1), 1);
        ASSERT_EQ(info.timestamp, index);
        ASSERT_EQ(samples, samplesOf(laneOf(2), index));
    }
    provider->stop();
    EXPECT_EQ(packetsIn(10ms), 0u);
    EXPECT_THAT(log.errors(), IsEmpty());
}

TEST_P(EitherProvider, LosesOnlyACorruptPacket)
{
    start();
    device->stream.corruptNextPacket(8);
    EXPECT_EQ(packetsIn(1ms), 59u);
    EXPECT_EQ(processor->diagnostics().crcErrors, 1u);
}

TEST_P(EitherProvider, AFailureAnywhereInARestartIsReportedAndCanBeRetried)
{
    start();
    const std::size_t handles = computer.openHandles();
    // The first plan fails a single driver call, the second fails that call and those after it.
    for (const auto plan : {&sim::Faults::failAt, &sim::Faults::failFrom}) {
        // Moves the fault one driver call further on each pass, and ends once a restart finishes
        // before reaching it. The number of calls therefore need not be known and may differ
        // between links.
        for (int call = 1;; ++call) {
            (computer.faults.*plan)(call);
            log.clear();
            const KR_ErrorCode result = resultOf([&] { start(); });
            computer.faults.clear();
            if (!computer.faults.hasStruck())
                break;

            SCOPED_TRACE(call);
            // A struck fault need not fail the start, so either outcome is accepted as long as the
            // provider's state and the packet count agree with the result.
            EXPECT_EQ(provider->isStarted(), result == SUCCESS);
            EXPECT_EQ(packetsIn(1ms), result == SUCCESS ? 60u : 0u);
            start();
            EXPECT_EQ(packetsIn(1ms), 60u);
            // Compared with the count of the first good start, so a handle leaked by a failed
            // attempt shows up after the retry.
            EXPECT_EQ(computer.openHandles(), handles);
        }
    }
}

TEST_P(EitherProvider, SurvivesBeingUnplugged)
{
    start();
    device->unplug();
    // Each link words its error differently, and one of the two messages has to match.
    EXPECT_THAT(log.lastError(), AnyOf("ftdiStream::ReadStream: USB readpipe failed with message "
                                       "FT_DEVICE_NOT_CONNECTED. Stopping stream",
                                       "fpgamngr_transfercallback: bstransfer_callback error 30."));
    // Losing the device does not by itself count as a stop; only the next start reports the
    // failure.
    EXPECT_TRUE(provider->isStarted());
    EXPECT_EQ(resultOf([&] { start(); }), IO_ERROR);
}

TEST_P(EitherProvider, RestartsUnderLoadWhileCallbacksComeAndGo)
{
    // Static, so the lambda can count into it without a capture.
    static std::atomic<unsigned> calls;
    const auto count = [](const kr_packet_t&, const void*) { ++calls; };
    krobject parent{nullptr};

    // Both threads run until the end of the test, where their destructors request a stop and join
    // them. Restarts thus overlap with arriving data, with callbacks being created and destroyed,
    // and with reads from the queue.
    const std::jthread time{[&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            clock.advance(1ms);
            std::this_thread::yield();
        }
    }};
    const std::jthread application{[&](const std::stop_token& stop) {
        std::int16_t rows[8][384];
        while (!stop.stop_requested()) {
            const kr_streamcallback passing{parent, processor, count, nullptr};
            takePackets(queue, nullptr, rows[0], 384, 8);
            std::this_thread::yield();
        }
    }};
    for (int round = 0; round < 20; ++round) {
        start();
        // Waits for 100 further callbacks, which proves that data flows again after this restart.
        // The unsigned difference stays right even if the counter wraps.
        for (const unsigned before = calls; calls - before < 100;)
            std::this_thread::yield();
        EXPECT_EQ(processor->diagnostics().crcErrors + processor->diagnostics().magicErrors, 0u);
    }
    EXPECT_THAT(log.errors(), IsEmpty());
}

TEST_F(UsbProvider, AFailedRingSetUpNamesItsStep)
{
    // The third call belongs to the third of four buffers, so the failure comes when the ring is
    // already partly set up.
    computer.faults.fail("FT_InitializeOverlapped", 3);
    EXPECT_EQ(resultOf([&] { start(); }), FAILED);
    computer.faults.fail("FT_ReadPipe", 3);
    EXPECT_EQ(resultOf([&] { start(); }), FAILED);
    EXPECT_THAT(
        log.errors(),
        ElementsAre("ftdiStream::OnStart: Failed to initialize overlapped transfers: FT_IO_ERROR",
                    "ftdiStream::OnStart: Failed to queue up stream read requests: FT_IO_ERROR"));
}

TEST_F(UsbProvider, AReadErrorEndsTheStreamUntilTheNextStart)
{
    for (const auto& [function, ending] : {std::pair{"FT_GetOverlappedResult", ". Stopping stream"},
                                           {"FT_ReadPipe", "; stopping stream"}}) {
        start();
        EXPECT_EQ(packetsIn(1ms), 60u);
        computer.faults.fail(function);
        // At most one buffer of four packets may still get through before the error takes effect.
        EXPECT_LE(packetsIn(1ms), 4u);
        EXPECT_EQ(provider->failure(), "USB readpipe failed with message FT_IO_ERROR");
        provider->stop();
        EXPECT_THAT(log.lastError(), EndsWith(std::string{"FT_IO_ERROR"} + ending));
        EXPECT_TRUE(provider->failure()) << "a stop does not make it alive";
    }
    start();
    EXPECT_EQ(provider->failure(), std::nullopt);
}

TEST_F(UsbProvider, AReadThatTimesOutHandsOnWhatItGot)
{
    // Buffers of seven packets do not divide the 60 of a millisecond: eight fill with 56 and the
    // ninth holds 4.
    start(7 * 592);
    EXPECT_EQ(packetsIn(1ms), 56u) << "the last 4 of 60 wait in a read that is not full";
    *sending = false;
    // With the device silent, a simulated second lets the ninth read time out and hand on its four
    // packets.
    EXPECT_EQ(packetsIn(1s), 4u);

    std::array<PacketInfo, 40> info{};
    ASSERT_EQ(takePackets(queue, info.data(), nullptr, 0, 40), 30);
    for (std::uint32_t packet = 0; packet < 30; ++packet)
        EXPECT_EQ(info[packet].timestamp, packet);
    *sending = true;
    EXPECT_GT(packetsIn(10ms), 200u);
    EXPECT_THAT(log.errors(), IsEmpty());
}

TEST_F(UsbProvider, AReadThatTimesOutWithoutACountHandsOnNothingAndItsBytesComeNext)
{
    // The cast holds because this fixture attaches a USB device.
    static_cast<sim::UsbDevice*>(device)->timeoutReportsCount = false;
    start(7 * 592);
    EXPECT_EQ(packetsIn(1ms), 56u);
    *sending = false;
    EXPECT_EQ(packetsIn(1s), 0u) << "the slot's previous buffer came again";
    *sending = true;
    EXPECT_GT(packetsIn(10ms), 200u);

    std::array<PacketInfo, 512> info{};
    const int count = takePackets(queue, info.data(), nullptr, 0, 512);
    ASSERT_GT(count, 100);
    for (std::uint32_t packet = 0; packet < 30; ++packet)
        EXPECT_EQ(info[packet].timestamp, packet);
    const std::span taken{info.data(), static_cast<std::size_t>(count)};
    // Looks for a neighbour that is equal or earlier. Finding none returns the end, whose distance
    // from the start is the count. Gaps would pass here; the loop above rules them out for the
    // first 30.
    const auto backwards =
        std::ranges::adjacent_find(taken, std::greater_equal{}, &PacketInfo::timestamp);
    EXPECT_EQ(backwards - taken.begin(), count) << "a packet came twice";
    EXPECT_THAT(log.errors(), IsEmpty());
}

TEST_F(UsbProvider, AReadThatCountsMoreThanItsBufferEndsTheStream)
{
    // More than the whole ring, so that the count runs past the storage from any slot.
    constexpr std::uint32_t kExcess = 32 * 1024;
    // With four packets to a read this gives 35136 bytes reported for a read of 2368. The ring of
    // four such buffers holds 9472, less than the excess alone.
    const std::string cause = "USB readpipe reported " + std::to_string(kFourPackets + kExcess) +
                              " bytes for a read of " + std::to_string(kFourPackets);
    for (const bool streaming : {true, false}) {
        SCOPED_TRACE(streaming ? "a read that fills" : "a read that times out");
        log.clear();
        start();
        EXPECT_EQ(packetsIn(1ms), 60u);
        *sending = streaming;
        computer.faults.overcount("FT_GetOverlappedResult", kExcess);
        // Long enough for a read to fill, or to time out.
        const unsigned after = packetsIn(streaming ? 1ms : 1s);
        EXPECT_TRUE(computer.faults.hasStruck());
        EXPECT_EQ(provider->failure(), cause);
        EXPECT_EQ(packetsIn(10ms), 0u);
        EXPECT_THAT(log.errors(),
                    ElementsAre("ftdiStream::ReadStream: " + cause + ". Stopping stream"));

        std::array<PacketInfo, 512> info{};
        const int count = takePackets(queue, info.data(), nullptr, 0, 512);
        // Packets from reads that completed before the fault are legitimate, so they are added to
        // the first 60 before halving for the single lane.
        EXPECT_EQ(count, static_cast<int>(60 + after) / 2) << "half of them from the queue's lane";
        int inOrder = 0;
        while (inOrder < count && info[inOrder].timestamp == static_cast<std::uint32_t>(inOrder))
            ++inOrder;
        EXPECT_EQ(inOrder, count) << "bytes from past the read came as packets";
        EXPECT_EQ(processor->diagnostics().magicErrors, 0u);
        *sending = true;
    }
}

TEST_F(UsbProvider, ABufferThatTakesTheLongestLatencyToFillComesWhole)
{
    Lengths lengths;
    provider->AddConsumer(lengths);
    // The longest latency that a basestation asks for, and a packet period more.
    const std::size_t size = 251 * 60 * 592;
    start(size);
    for (int step = 0; step < 80; ++step)
        clock.advance(10ms);
    provider->stop();
    // The consumer lives on the stack, so it is taken off before the test returns.
    provider->RemoveConsumer(lengths);
    EXPECT_THAT(lengths.seen, AllOf(SizeIs(3), Each(size)));
}

TEST_F(UsbProvider, StoppingOneThatNeverStartedOnlySaysSo)
{
    // The expected lines are logged at level 5, so the level is raised before the stop.
    log.setLevel(5);
    provider->OnStop();
    EXPECT_THAT(log.lines(5),
                ElementsAre("ftdiStream::OnStop: Stopping", "ftdiStream::OnStop: Stopped"));
}

TEST_F(PcieProvider, AStartWithoutItsTransfersFails)
{
    struct Row
    {
        std::string function;
        void (sim::Faults::*plan)(std::string, std::uint64_t);
        const char* driver;
        std::string failure;
    };
    // A transfer object counts only where the driver both made it and reported success.
    for (const auto& [function, plan, driver, failure] : {
             // The first entry names its type so that the list's element type can be deduced; the
             // braced entries after it then convert to it.
             Row{"TransferApi_CreateObj", &sim::Faults::fail, "a failure",
                 "failed with error code 4."},
             {"TransferApi_SetCallback", &sim::Faults::fail, "a failure",
              "failed with error code 4."},
             {"TransferApi_CreateObj", &sim::Faults::failWithoutStatus, "no status and no object",
              "failed without an error code."},
             {"TransferApi_CreateObj", &sim::Faults::succeedWithoutObject,
              "success without an object", "failed without an error code."},
             {"TransferApi_CreateObj", &sim::Faults::createWithoutStatus,
              "an object without a status", "failed without an error code."},
         }) {
        SCOPED_TRACE(function + ", " + driver);
        (computer.faults.*plan)(function, 3);
        EXPECT_EQ(resultOf([&] { start(); }), IO_ERROR);
        EXPECT_EQ(log.lastError(), "fpgamanStream::AllocateStreamBuffers: [pcie://device=0] " +
                                       function + " " + failure);
    }
    // Counted after the last row, so transfers left open by a failed start would raise it above
    // three.
    EXPECT_EQ(computer.openHandles(), 3u) << "the card's device, access and stream objects";
}

TEST_F(PcieProvider, AStartFailsWhereTheDriverDidNotMakeAnObjectOfTheLink)
{
    // A start reopens the card's link, which creates its device and access objects anew, and
    // then creates its stream object.
    struct Row
    {
        std::string function;
        // Reopening gives up the old link first, so a failure at the device or access object
        // leaves nothing open, while one at the stream object leaves the two made before it.
        std::size_t handlesLeft;
    };
    for (const auto& [function, handlesLeft] : {
             Row{"DeviceApi_CreateObj", 0},
             {"MmAccessApi_Create", 0},
             {"StreamApi_Create", 2}, // the link's device and access objects
         }) {
        for (const auto& [plan, driver] : kUnmadeObjects) {
            SCOPED_TRACE(function + ", " + driver);
            (computer.faults.*plan)(function, 1);
            EXPECT_EQ(resultOf([&] { start(); }), IO_ERROR);
            EXPECT_TRUE(computer.faults.hasStruck());
            EXPECT_FALSE(provider->isStarted());
            EXPECT_EQ(computer.openHandles(), handlesLeft);
            EXPECT_THAT(sim::takeViolations(), IsEmpty()) << "no object but the driver's is used";
            // The fault was planned for one call only, so this start succeeds without clearing it,
            // and the next pass begins from a running stream.
            start();
            EXPECT_EQ(packetsIn(1ms), 60u);
        }
    }
}

TEST_F(PcieProvider, AFailedTransferLeavesTheRingAndTheOthersGoOn)
{
    start();
    computer.faults.fail("transfer");
    // One failed transfer costs its own four packets: 60 less 4.
    EXPECT_EQ(packetsIn(1ms), 56u);
    computer.faults.fail("StreamApi_Receive");
    // Here the call that queues a transfer again fails, and no packet is missing from this
    // millisecond.
    EXPECT_EQ(packetsIn(1ms), 60u);
    EXPECT_THAT(log.errors(), ElementsAre("fpgamngr_transfercallback: bstransfer_callback error 4.",
                                          "fpgamanStream::OnTransferCallback: [pcie://device=0] "
                                          "StreamApi_Receive failed with error code 4."));
}

TEST_F(PcieProvider, TheStreamHasDiedOnlyWhenNoTransferIsLeft)
{
    struct Row
    {
        const char* function;
        bool everyCall;
        std::optional<std::string> failure;
    };
    for (const auto& [function, everyCall, failure] : {
             Row{"transfer", false, std::nullopt},
             {"StreamApi_Receive", false, std::nullopt},
             {"transfer", true, "FpgaManager transfer failed with status 4"},
             {"StreamApi_Receive", true, "FpgaManager StreamApi_Receive failed with error code 4"},
         }) {
        SCOPED_TRACE(function + std::string{everyCall ? ", every call" : ""});
        start();
        if (everyCall)
            computer.faults.keepFailing(function);
        else
            computer.faults.fail(function);
        clock.advance(1ms);
        // Cleared before the next count, so zero packets then mean that the stream has ended for
        // good, not that calls are still failing.
        computer.faults.clear();
        EXPECT_EQ(provider->failure(), failure);
        EXPECT_EQ(packetsIn(1ms), failure ? 0u : 60u);
        provider->stop();
        EXPECT_EQ(provider->failure(), failure) << "a stop does not make it alive";
    }
    start();
    EXPECT_EQ(provider->failure(), std::nullopt);
}

} // namespace
} // namespace Karvelonite::test

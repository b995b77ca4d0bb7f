/*
 * Checks that the library survives unplugging, failed transfers and endless reopening, on the box
 * and on the card alike. The fixture attaches two basestations of different kinds, each with a
 * probe: the one in the usual slot is disturbed, while the other serves to show that its
 * neighbour's trouble does not reach it. Tests open a probe with start(), record for some
 * simulated time and then compare the queue with the simulated signal. The last test compares
 * allocated bytes and driver handles before and after many cycles.
 */
#include "tests/support/recording.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
// A probe's queues take a sanitizer up to a second to set up.
constexpr int kCyclesPerRecording = 25;
#else
constexpr int kCyclesPerRecording = 1;
#endif

// The thread sanitizer would take minutes over a thousand, and a race needs no more than a few.
#ifdef __SANITIZE_THREAD__
constexpr int kCycles = 50;
#else
constexpr int kCycles = 1000;
#endif

namespace Karvelonite::test {
namespace {

constexpr auto kProbe = sim::Gen2Probe::Type::kr2mOneShank;

/// As the allocator counts them. The resident size would include what it keeps for later.
std::size_t bytesInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
    std::size_t bytes = 0;
    // A zeroed block makes the walk start at the first entry. It ends at the first result other
    // than _HEAPOK, which includes the regular end of the heap.
    for (_HEAPINFO block{}; _heapwalk(&block) == _HEAPOK;)
        if (block._useflag == _USEDENTRY)
            bytes += block._size;
    return bytes;
#else
    const auto heap = mallinfo2();
    // Large blocks that glibc maps separately are missing from uordblks, so hblkhd adds them.
    return heap.uordblks + heap.hblkhd;
#endif
}

class Endurance : public Rig, public WithParamInterface<Platform>
{
protected:
    static constexpr int kOtherSlot = 7;

    /// The second basestation is of the other kind.
    Endurance()
    {
        if (isBox()) {
            auto& other = computer.attach<sim::PxiCard>(0, kOtherSlot);
            otherProbe = &sim::TwoDockHeadstage::plugInto(other.port(1), kProbe).probe(1);
            attachBasestation(Platform::usb);
        } else {
            auto& other = computer.attach<sim::UsbBox>("77");
            otherProbe = &sim::TwoDockHeadstage::plugInto(other.port(1), kProbe).probe(1);
            attachBasestation(Platform::pxi);
            // The box has a serial number but no slot until it is mapped, whereas the card was
            // attached with one. This cannot be an ASSERT, which would return from a constructor.
            EXPECT_EQ(mapBS(77, kOtherSlot), SUCCESS);
        }
        probe = &sim::TwoDockHeadstage::plugInto(port(1), kProbe).probe(1);
    }

    static bool isBox() { return GetParam() == Platform::usb; }
    /// The driver call with which the stream thread asks for more.
    static const char* streamRequest() { return isBox() ? "FT_ReadPipe" : "StreamApi_Receive"; }

    static void start(int slotNumber)
    {
        // A failed assertion leaves only this function; the test that called it goes on.
        ASSERT_EQ(openProbe(slotNumber, 1, 1), SUCCESS);
        ASSERT_EQ(init(slotNumber, 1, 1), SUCCESS);
    }

    AssertionResult recordsAfresh()
    {
        record(2ms);
        // At 30 samples a millisecond, 2 ms give about 60, so 40 are there with room to spare.
        return delivers(slot, 1, SOURCE_AP, probe->asic().signal().value(), 0, 40);
    }

    sim::Gen2Probe* probe = nullptr;
    sim::Gen2Probe* otherProbe = nullptr;
};

INSTANTIATE_TEST_SUITE_P(On, Endurance, ValuesIn(kPlatforms), PrintToStringParamName());

TEST_P(Endurance, UnpluggingEndsTheStreamAndKeepsWhatHadArrived)
{
    start(slot);
    record(5ms);
    const sim::Signal signal = probe->asic().signal().value();
    // From here on the log holds only what the unplugging causes, which is counted below.
    log.clear();

    device().unplug();

    // A thread that spun would ask again, and be caught at it by this fault.
    computer.faults.fail(streamRequest());
    EXPECT_FALSE(device().stream.pipe().hasListener());
    EXPECT_THAT(log.errors(), SizeIs(AllOf(Ge(1u), Le(8u))));
    EXPECT_TRUE(delivers(slot, 1, SOURCE_AP, signal, 0, 120));
    EXPECT_FALSE(computer.faults.hasStruck());
    computer.faults.clear();

    EXPECT_EQ(arm(slot), IO_ERROR);
    EXPECT_EQ(closeBS(slot), IO_ERROR);
    EXPECT_EQ(unmapBS(slot), SUCCESS);

    device().plug();
    unloadLibrary();
    // After the library is unloaded, the box must be mapped to its slot again by serial number,
    // while a scan is enough to find the card.
    ASSERT_EQ(isBox() ? mapBS(kBoxSerialNumber, slot) : scanBS(), SUCCESS);
    start(slot);
    EXPECT_TRUE(recordsAfresh());
}

TEST_P(Endurance, AnotherBasestationRecordsOnWithoutAGap)
{
    start(slot);
    start(kOtherSlot);
    ASSERT_EQ(arm(kOtherSlot), SUCCESS);
    ASSERT_EQ(setSWTrigger(kOtherSlot), SUCCESS);
    record(5ms);

    device().unplug();
    clock.advance(5ms);
    EXPECT_EQ(scanBS(), SUCCESS);
    // The scan has already dropped the missing box, so no slot is left to unmap. The card's slot
    // can still be unmapped.
    EXPECT_EQ(unmapBS(slot), isBox() ? NO_SLOT : SUCCESS);
    clock.advance(5ms);

    int filled = 0;
    ASSERT_EQ(getPacketFifoStatus(kOtherSlot, 1, 1, SOURCE_AP, &filled, nullptr), SUCCESS);
    // Three stretches of 5 ms at 30 samples a millisecond make about 450. More than 400 are there
    // only if recording went on through the unplugging and the scan.
    EXPECT_GT(filled, 400);
    EXPECT_TRUE(delivers(kOtherSlot, 1, SOURCE_AP, otherProbe->asic().signal().value(), 0, filled));
}

TEST_P(Endurance, ArmingAgainStartsAfreshAfterAnyEndOfTheStream)
{
    const std::pair<const char*, std::function<void()>> endings[]{
        {"none", [] {}},
        {"the probe was reopened",
         [] {
             closeProbe(slot, 1, 1);
             start(slot);
         }},
        {"the basestation was reopened",
         [] {
             closeBS(slot);
             start(slot);
         }},
        {"a transfer failed",
         [&] { computer.faults.fail(isBox() ? "FT_GetOverlappedResult" : "transfer"); }},
        {"a request failed", [&] { computer.faults.fail(streamRequest()); }},
        {"half a packet came", [&] { device().stream.inject(sim::ByteString(100, 0xE1)); }},
    };
    start(slot);
    record(1ms);
    // The endings share one fixture, so each strikes the stream that the round before it left
    // running.
    for (const auto& [ending, bringAbout] : endings) {
        bringAbout();
        // Gives the stream time to run into the fault before it is armed again.
        clock.advance(2ms);
        EXPECT_TRUE(recordsAfresh()) << ending;
    }
}

TEST_P(Endurance, AThousandCyclesOfOpeningAndClosingLeaveMemoryFlat)
{
    const auto cycle = [&](int count) {
        for (int done = 0; done < count && !HasFailure(); ++done) {
            // This opens all that leads to the probe.
            ASSERT_EQ(readProbeSN(slot, 1, 1, nullptr), SUCCESS);
            if (done % kCyclesPerRecording == 0) {
                ASSERT_EQ(openProbe(slot, 1, 1), SUCCESS);
                record(1ms);
            }
            ASSERT_EQ(closeBS(slot), SUCCESS);
            // Lines gathered in the log would otherwise count as growth.
            log.clear();
        }
    };
    // Whatever is allocated once and kept gets allocated here, before the baseline is taken.
    cycle(50);
    const std::size_t settled = bytesInUse();
    const std::size_t driverHandles = computer.openHandles();

    cycle(kCycles);

    // Half of the smallest leak in every cycle, and room for what the allocator caches.
    const std::size_t inUse = bytesInUse();
    // A count of zero would mean that the measurement itself had failed, and would pass the next
    // check unnoticed.
    EXPECT_GT(inUse, 0u);
    // Over 1000 cycles this allows 8 bytes a cycle.
    EXPECT_LT(inUse, settled + 8000);
    // If memory shrank, the unsigned difference wraps, and the cast turns it back into a negative
    // number.
    RecordProperty("growth", std::to_string(static_cast<std::ptrdiff_t>(inUse - settled)));
    EXPECT_EQ(computer.openHandles(), driverHandles);
}

} // namespace
} // namespace Karvelonite::test

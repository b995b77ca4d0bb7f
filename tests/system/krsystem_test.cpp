/*
 * Drives the public calls that find, map and open devices against simulated hardware, and checks
 * what a caller sees. A test attaches devices to `computer`, scans or maps, then compares return
 * codes, log lines and the events gathered by a `Listener`. Its take() gives the events since the
 * last take(), so the order of the checks matters. Several tests rest on two rules: a mapping is
 * remembered even if mapBS() fails because the box is absent, and handlers are told in the order
 * they were made.
 */
#include "device/basestation.h"
#include "platform/d3xx.h"
#include "platform/fpgamanager.h"
#include "system/krsystem.h"
#include "tests/support/listener.h"
#include "tests/support/rig.h"

namespace Karvelonite::test {
namespace {

int slotOf(int serialNumber)
{
    // -1 stands for a box without a slot; `slot` counts only if the call reports success.
    const basestationID box{KR_PLATFORM_USB, serialNumber};
    int slot = -1;
    return tryGetSlotID(&box, &slot) ? slot : -1;
}

using System = Rig;

TEST_F(System, AScanListsOnlyOurBoxesOnUsb3Ports)
{
    // Attached first but listed after 5, and as 77: the letter is no part of the number.
    computer.attach<sim::UsbBox>("77A");
    computer.attach<sim::UsbBox>("5").description = "Karvelonite Dorvak";
    // Passed over without an error, unlike the bad serial number and the slow port below.
    computer.attach<sim::UsbBox>("6").description = "Somebody else's";
    computer.attach<sim::UsbBox>("0000");
    computer.attach<sim::UsbBox>("8").flags = sim::UsbDevice::kHighSpeed;

    EXPECT_THAT(deviceNumbers(), ElementsAre(5, 77));
    EXPECT_THAT(deviceNumbers(1), ElementsAre(5));
    EXPECT_THAT(
        log.errors(),
        ElementsAre("platform_USB::Scan: Illegal FTDI serial number detected: '0000'.",
                    "platform_USB::Scan: DorVak with serial number 8 not plugged into USB3 port!"));
    // A scan lists a box, but gives it no slot unless a mapping names one.
    EXPECT_EQ(slotOf(5), -1);
}

TEST_F(System, ALogCallbackThatCallsInWhileTheFirstCallBuildsTheSystemIsAnswered)
{
    attachBox();
    log.setLevel(3);
    std::vector<std::string> answers;
    log.onLine = [&](int, const std::string& line) {
        // One line comes from the constructor and one from the scan, so `answers` gets two
        // entries, each from a call made inside the callback.
        if (!line.starts_with("krsystem::krsystem: KarvelonAPI version") &&
            !line.starts_with("krsystem::NotifyDetected: New device detected"))
            return;
        int latency = 0;
        const KR_ErrorCode code = getParameter(KR_PARAM_STREAM_LATENCY_US, &latency);
        std::array<basestationID, 4> devices{};
        answers.push_back(std::string{errorName(code)} + " " + std::to_string(latency) + ", " +
                          std::to_string(getDeviceList(devices.data(), 4)) + " devices");
    };

    EXPECT_EQ(callOnAnotherThread(scanBS), SUCCESS);
    // The callback writes to the local `answers`, so it is removed before anything else can log.
    log.onLine = nullptr;
    // A device is told of before it is recorded.
    EXPECT_THAT(answers, ElementsAre("SUCCESS 132, 0 devices", "SUCCESS 132, 0 devices"));
    EXPECT_THAT(deviceNumbers(), ElementsAre(kBoxSerialNumber));
}

TEST_F(System, AMappingIsRememberedAndFollowsTheBoxThroughItsLife)
{
    Listener listener;
    // Fails because no box is attached yet, but slot 3 is kept for 1234, and the scan below maps
    // the box there.
    EXPECT_EQ(mapBS(1234, 3), FAILED);
    EXPECT_THAT(log.lastError(), EndsWith("specified serial number found (SN = 1234)"));

    attachBox();
    ASSERT_EQ(scanBS(), SUCCESS);
    EXPECT_THAT(listener.take(), ElementsAre("mapped 1234", "detected 1234"));
    EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, 3), FieldsAre(KR_PLATFORM_USB, 1234));

    ASSERT_EQ(openBS(3), SUCCESS);
    // Moving an open box closes it at slot 3 first, hence the warning and the pair of events.
    ASSERT_EQ(mapBS(1234, 5), SUCCESS);
    EXPECT_THAT(listener.take(), ElementsAre("unmapped 1234", "mapped 1234"));
    EXPECT_THAT(log.warnings(), ElementsAre("krsystem::UnMapBaseStation: Slot 3 is taken by "
                                            "openended basestation. This will be closed"));
    EXPECT_FALSE(valueOf<bool>(detectBS, 3));

    box().unplug();
    ASSERT_EQ(scanBS(), SUCCESS);
    EXPECT_THAT(listener.take(), ElementsAre("unmapped 1234", "lost 1234"));
    EXPECT_THAT(deviceNumbers(), IsEmpty());

    box().plug();
    ASSERT_EQ(scanBS(), SUCCESS);
    // The last mapping wins: the box returns to 5, not to 3, with no new mapBS().
    EXPECT_EQ(slotOf(1234), 5);
}

TEST_F(System, MappingABoxToItsOwnSlotLeavesItRecording)
{
    attachBasestation();
    plug<sim::Headstage>(1);
    ASSERT_EQ(openPort(slot, 1), SUCCESS);
    record(5ms);
    const auto packets = [] { return valueOf<kr_diagstats>(dbg_diagstats_read, slot).packets; };
    const std::uint64_t before = packets();

    Listener listener;
    // Mapping to the slot it already has must not unmap and close the box: the packet count goes
    // on rising, and there is neither an event nor a warning.
    EXPECT_EQ(mapBS(kBoxSerialNumber, slot), SUCCESS);
    clock.advance(5ms);
    EXPECT_GT(packets(), before + 100);
    EXPECT_THAT(listener.take(), IsEmpty());
    EXPECT_THAT(log.warnings(), IsEmpty());
}

TEST_F(System, ASlotOutOfRangeDisturbsNothing)
{
    attachBasestation();
    Listener listener;
    for (const int wrong : {32, -1}) {
        EXPECT_EQ(mapBS(kBoxSerialNumber, wrong), WRONG_SLOT);
        EXPECT_EQ(unmapBS(wrong), NO_SLOT);
        EXPECT_EQ(kr_openBS(wrong), NO_SLOT);
    }
    EXPECT_THAT(listener.take(), IsEmpty());

    // Losing and finding the box again shows that the mapping itself survived the wrong calls, not
    // just the open device.
    box().unplug();
    ASSERT_EQ(scanBS(), SUCCESS);
    box().plug();
    ASSERT_EQ(scanBS(), SUCCESS);
    EXPECT_EQ(slotOf(kBoxSerialNumber), slot);
}

TEST_F(System, AFailedActivationFailsTheMappingButNotTheScan)
{
    // The box is found, but its firmware gives an unexpected answer, so activating it fails.
    attachBox().firmware.probe = "Something else";
    EXPECT_EQ(mapBS(1234, slot), FAILED);
    EXPECT_EQ(log.lastError(), "basestation::CreateDevice: failed to activate device USB:1234]");

    box().unplug();
    ASSERT_EQ(scanBS(), SUCCESS);
    box().plug();
    // The remembered mapping fails again here, yet the scan succeeds and lists the box, which
    // stays without a slot.
    EXPECT_EQ(scanBS(), SUCCESS);
    EXPECT_THAT(deviceNumbers(), ElementsAre(1234));
    EXPECT_FALSE(valueOf<bool>(detectBS, slot));
}

TEST_F(System, AScanThatFailsWhileMappingMapsTheBoxNextTime)
{
    EXPECT_EQ(mapBS(1234, slot), FAILED);
    attachBox();
    // One failed write is enough to fail the first scan, and the second goes through. Unlike a
    // wrong firmware answer, an I/O error is passed on to the caller of scanBS().
    computer.faults.fail("FT_WritePipe");
    EXPECT_EQ(scanBS(), IO_ERROR);
    EXPECT_EQ(scanBS(), SUCCESS);
    EXPECT_EQ(slotOf(1234), slot);
}

TEST_F(System, ABoxThatVanishesWhileStreamingIsUnmappedAndWorksAgain)
{
    attachBasestation();
    plug<sim::Headstage>(1);
    ASSERT_EQ(openPort(slot, 1), SUCCESS);
    kr_handle_t callback = nullptr;
    const auto ignore = [](const kr_packet_t&, const void*) {};
    ASSERT_EQ(createSlotPacketCallback(slot, &callback, ignore, nullptr), SUCCESS);
    record(5ms);

    Listener listener;
    box().unplug();
    // No scan has noticed the loss yet, so this closes a device that no longer answers, and must
    // still release its driver handle.
    EXPECT_EQ(unmapBS(slot), SUCCESS);
    EXPECT_THAT(listener.take(), ElementsAre("unmapped 1234"));
    EXPECT_EQ(computer.openHandles(), 0u);
    // The callback's handle outlives the mapping; its owner still has to destroy it, which also
    // sets it to null.
    EXPECT_EQ(destroyHandle(&callback), SUCCESS);
    EXPECT_EQ(callback, nullptr);

    box().plug();
    // mapBS() finds the box again by itself, without a scanBS() before it.
    ASSERT_EQ(mapBS(1234, slot), SUCCESS);
    ASSERT_EQ(openBS(slot), SUCCESS);
    record(5ms);
    EXPECT_GT(valueOf<kr_diagstats>(dbg_diagstats_read, slot).packets, 100u);
}

TEST_F(System, AHandlerMayDestroyHandlersAndCallBackIn)
{
    attachBasestation();
    Listener first, second, third;
    first.then = [&](krsystemevent_t) {
        // The event comes before the mapping is gone: the box still has its slot here, and -1 is
        // seen only after unmapBS() has returned.
        EXPECT_EQ(slotOf(1234), slot);
        // The handler destroys itself while it runs, and the second before its turn, so the second
        // hears nothing.
        destroyHandle(&first.handle);
        destroyHandle(&second.handle);
    };
    // Unmapping the slot again from inside its own announcement succeeds and brings no second
    // event.
    third.then = [](krsystemevent_t) { EXPECT_EQ(unmapBS(slot), SUCCESS); };

    EXPECT_EQ(unmapBS(slot), SUCCESS);
    EXPECT_THAT(first.take(), SizeIs(1));
    EXPECT_THAT(second.take(), IsEmpty());
    EXPECT_THAT(third.take(), SizeIs(1));
    EXPECT_EQ(slotOf(1234), -1);
}

TEST_F(System, AHandlerMadeInADestroyedOnesPlaceHearsOnlyTheEventsAfterThoseMadeBeforeIt)
{
    attachBasestation();
    std::vector<std::string> told;
    Listener first, second, third;
    std::optional<Listener> replacement;
    first.then = [&](krsystemevent_t) {
        told.emplace_back("first");
        // The new handler may take the memory of the one destroyed.
        if (!replacement) {
            EXPECT_EQ(destroyHandle(&second.handle), SUCCESS);
            // Made while the unmapping is being announced, so it is not told of that. At the next
            // event it comes last, after "third", even if it sits in the memory of the second.
            replacement.emplace().then = [&](krsystemevent_t) { told.emplace_back("new"); };
        }
    };
    second.then = [&](krsystemevent_t) { told.emplace_back("second"); };
    third.then = [&](krsystemevent_t) { told.emplace_back("third"); };

    EXPECT_EQ(unmapBS(slot), SUCCESS);
    EXPECT_THAT(told, ElementsAre("first", "third"));
    EXPECT_EQ(mapBS(1234, slot), SUCCESS);
    EXPECT_THAT(told, ElementsAre("first", "third", "first", "third", "new"));
    EXPECT_THAT(replacement->take(), ElementsAre("mapped 1234"));
}

TEST_F(System, TheRingFollowsTheLatencyButStaysWithinItsLimit)
{
    // Where latency times bandwidth exceeds a payload, it is the size: 10,000 us at 17,760,000 a
    // second gives 177,600. In the first case it gives only 1320, less than the payload of 3088,
    // and the size is 3136, the next multiple of 64. The count falls back to 4 in the last case,
    // where the buffers are largest.
    const struct
    {
        int latencyUs;
        std::uint32_t payload, bandwidth;
        std::size_t size;
        int count;
    } cases[] = {
        {132, 3088, 10'000'000, 3136, 4},
        {10'000, 592, 17'760'000, 177'600, 58},
        {250'000, 592, 17'760'000, 4'440'000, 60},
        {250'000, 9472, 284'160'000, 71'040'000, 4},
    };
    for (const auto& [latencyUs, payload, bandwidth, size, count] : cases) {
        ASSERT_EQ(setParameter(KR_PARAM_STREAM_LATENCY_US, latencyUs), SUCCESS);
        EXPECT_THAT(basestation::CalculateBufferProperties({1, payload, bandwidth}),
                    FieldsAre(size, count));
    }
}

/// A platform whose driver library is missing.
struct MissingDriver
{
    const char* name;
    void (*remove)();
    /// Whether a slot that no mapping names could hold one of its devices.
    bool anySlot;
    // Ends the one warning, and follows "; " in the errors of calls that the missing driver may
    // explain.
    std::string text;
};

void PrintTo(const MissingDriver& missing, std::ostream* stream)
{
    *stream << missing.name;
}

class AMissingDriver : public Rig, public WithParamInterface<MissingDriver>
{};

TEST_P(AMissingDriver, IsNamedByTheCallsThatFindNothingAndSparesTheOtherPlatform)
{
    GetParam().remove();
    // The card answers at slot 5 without any mapBS(), while the box needs one.
    computer.attach<sim::PxiCard>(0, /*geographic address*/ 5);
    attachBox();
    const bool boxes = GetParam().anySlot;

    EXPECT_EQ(mapBS(kBoxSerialNumber, slot), boxes ? SUCCESS : FAILED);
    if (!boxes) {
        EXPECT_EQ(log.lastError(), "krsystem::RegisterSlotMapping: No basestation with specified "
                                   "serial number found (SN = 1234); " +
                                       GetParam().text);
    }
    EXPECT_EQ(openBS(5), boxes ? NO_SLOT : SUCCESS);
    if (boxes) {
        EXPECT_EQ(log.lastError(),
                  "krsystem::getSlot: no slot found at index 5; " + GetParam().text);
    }
    // Without the USB driver, the failed mapBS() above has still tied this slot to a USB box, so
    // the error names that driver.
    EXPECT_EQ(openBS(slot), boxes ? SUCCESS : NO_SLOT);
    if (!boxes) {
        EXPECT_EQ(log.lastError(),
                  "krsystem::getSlot: no slot found at index 2; " + GetParam().text);
    }
    // No mapping names slot 9. Only a PXI card could be there, so a missing USB driver is not
    // mentioned.
    EXPECT_EQ(openBS(9), NO_SLOT);
    EXPECT_EQ(log.lastError(),
              boxes ? "krsystem::getSlot: no slot found at index 9; " + GetParam().text
                    : "krsystem::getSlot: no slot found at index 9");
    // Several calls fail for want of the driver, but it is warned of once.
    EXPECT_THAT(log.warnings(), ElementsAre(EndsWith(": " + GetParam().text)));
}

INSTANTIATE_TEST_SUITE_P(
    On, AMissingDriver,
    Values(MissingDriver{"PXI", [] { platform::useFpgaManager(nullptr); }, true,
                         "the PXI platform has no driver: FpgaManager could not be loaded (it is "
                         "not installed)"},
           MissingDriver{"USB", [] { platform::useD3xx(nullptr); }, false,
                         "the USB platform has no driver: FTD3XX could not be loaded (it is not "
                         "installed)"}),
    PrintToStringParamName());

TEST_F(System, WithoutEitherDriverASlotThatMapBSNamesNamesBoth)
{
    platform::useFpgaManager(nullptr);
    platform::useD3xx(nullptr);
    const std::string pxi =
        "the PXI platform has no driver: FpgaManager could not be loaded (it is "
        "not installed)";
    const std::string usb = "the USB platform has no driver: FTD3XX could not be loaded (it is not "
                            "installed)";

    EXPECT_EQ(mapBS(kBoxSerialNumber, slot), FAILED);
    EXPECT_EQ(openBS(slot), NO_SLOT);
    EXPECT_EQ(log.lastError(), "krsystem::getSlot: no slot found at index 2; " + pxi + "; " + usb);
    // Slot 2 was named by mapBS() and could belong to either platform; slot 9 only to PXI.
    EXPECT_EQ(openBS(9), NO_SLOT);
    EXPECT_EQ(log.lastError(), "krsystem::getSlot: no slot found at index 9; " + pxi);
}

} // namespace
} // namespace Karvelonite::test

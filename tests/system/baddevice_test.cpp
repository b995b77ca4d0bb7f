/*
 * Runs the library against a simulated computer whose driver calls can be made to fail by name and
 * by count, and checks that one device's failure is reported while the others keep their slots.
 * The tests attach their devices and in many cases arm computer.faults before they call the
 * library, because its start already scans and activates. They then check the result code, the
 * last error message, the log and the devices still detected. Clearing the faults and calling
 * again shows whether the failed device comes back.
 */
#include "sim/headstage/twodock.h"
#include "sim/link/headstage.h"
#include "tests/support/rig.h"

// One device that misbehaves, and a box beside it that must not notice.

namespace Karvelonite::test {
namespace {

// A card's slot is its geographic address: one attached with 5 is opened by openBS(5) without any
// mapBS(). The box goes to slot 2, so the two do not compete.
constexpr int kCardSlot = 5;
// The driver's part of the message when a register read fails. The expected texts put what failed
// in front of it, such as "the PXI scan failed: ".
constexpr const char* kReadFailure = "FpgaManager IO error: simulated error 4";

// Sets up a streaming box beside a device that fails. The helpers use ASSERT_EQ, which leaves only
// the helper when it fails; the test itself runs on.
class BadDevice : public Rig
{
protected:
    /// Maps and opens the box, and lets it stream for a while.
    void recordOnTheBox()
    {
        // Has to come first: the calls after it know the box by its slot alone.
        ASSERT_EQ(mapBS(kBoxSerialNumber, slot), SUCCESS);
        ASSERT_EQ(openBS(slot), SUCCESS);
        ASSERT_EQ(openPort(slot, 1), SUCCESS);
        expectPackets();
    }

    /// The box records beside a card whose activation keeps failing: the scan reads the card's
    /// geographic address, and every read after that fails.
    void recordBesideACardThatCannotBeActivated()
    {
        computer.attach<sim::PxiCard>(0, kCardSlot);
        attachBox();
        plug<sim::Headstage>(1);
        // Armed before recordOnTheBox() calls the library. Read 1 gives address 5, so the card is
        // detected and its slot is known; read 2, the first of its activation, fails, and so does
        // each later one.
        computer.faults.keepFailing("MmAccessApi_Read", 2);
        recordOnTheBox();
    }

    /// Each arm counts afresh.
    void expectPackets()
    {
        // More than 100 packets in 5 ms means a rate above 20 per millisecond, so a box that
        // stalled after an earlier check cannot pass on old packets.
        record(5ms);
        EXPECT_GT(valueOf<kr_diagstats>(dbg_diagstats_read, slot).packets, 100u);
    }
};

TEST_F(BadDevice, ACardWithoutASlotIsLeftOutAndTheBoxWorksBesideIt)
{
    computer.attach<sim::PxiCard>(0, /*geographic address*/ 40);
    attachBox();
    plug<sim::Headstage>(1);

    // unloadLibrary() ends each pass, so the second builds the system anew and has to report the
    // card again.
    for (int build = 1; build <= 2; ++build) {
        SCOPED_TRACE(build);
        recordOnTheBox();
        EXPECT_EQ(scanBS(), SUCCESS);
        EXPECT_THAT(deviceNumbers(), ElementsAre(kBoxSerialNumber));
        // Exactly one line, although both the library's start and scanBS() scan: a card that is
        // left out is reported once per build.
        EXPECT_THAT(log.errors(), ElementsAre("platform_PXI::Scan: PXI[0] -> Geographic address 40 "
                                              "lies outside slots 0 to 31; the card is left out"));
        // The next pass compares the whole list of errors, so this one's line must be gone.
        log.clear();
        unloadLibrary();
    }
}

// A list that fails says nothing about which boxes are there, so it must not count as the loss of
// those already known. The second failing scan shows that the box survives repeated failures too.
TEST_F(BadDevice, AFailingDeviceListKeepsTheBoxesAndSparesTheCards)
{
    computer.attach<sim::PxiCard>(0, kCardSlot);
    attachBox();
    plug<sim::Headstage>(1);
    recordOnTheBox();

    computer.faults.keepFailing("FT_CreateDeviceInfoList");
    EXPECT_EQ(scanBS(), IO_ERROR);
    EXPECT_EQ(scanBS(), IO_ERROR);
    EXPECT_THAT(deviceNumbers(), ElementsAre(0, kBoxSerialNumber));
    EXPECT_TRUE(valueOf<bool>(detectBS, slot));
    EXPECT_EQ(openBS(kCardSlot), SUCCESS);

    // Built while the driver cannot list its devices, the system still has the card.
    unloadLibrary();
    EXPECT_EQ(openBS(kCardSlot), SUCCESS);
    EXPECT_THAT(deviceNumbers(), ElementsAre(0));
    // This build has never listed the box, so the call fails. The slot it named is still
    // remembered, and the scan after clear() places the box there.
    EXPECT_EQ(mapBS(kBoxSerialNumber, slot), FAILED);

    computer.faults.clear();
    EXPECT_EQ(scanBS(), SUCCESS);
    EXPECT_TRUE(valueOf<bool>(detectBS, slot));
}

TEST_F(BadDevice, ACardThatFailsToActivateIsTriedAgainAtEachScan)
{
    recordBesideACardThatCannotBeActivated();
    // It is there, and mapBS() or a scan may place it.
    EXPECT_THAT(deviceNumbers(), ElementsAre(0, kBoxSerialNumber));
    EXPECT_EQ(scanBS(), IO_ERROR);
    EXPECT_EQ(lastErrorMessage(),
              std::string{"device [PXI,0] could not be activated: "} + kReadFailure);
    EXPECT_EQ(scanBS(), IO_ERROR);
    EXPECT_FALSE(valueOf<bool>(detectBS, kCardSlot));
    // Four tries: the library's start, the two scans, and detectBS(), which tries the card again
    // because its slot is empty.
    EXPECT_THAT(log.warnings(), Contains("krsystem::place: Device [PXI,0] could not be activated; "
                                         "the next scan tries again")
                                    .Times(4));

    computer.faults.clear();
    EXPECT_EQ(scanBS(), SUCCESS);
    EXPECT_THAT(deviceNumbers(), ElementsAre(0, kBoxSerialNumber));
    EXPECT_EQ(openBS(kCardSlot), SUCCESS);
}

// The call tries the card again and finds its slot still empty. The box must come through that
// retry still mapped and still streaming, which expectPackets() proves with a fresh count.
TEST_F(BadDevice, ACallToTheSlotOfAFailingCardLeavesTheRecordingBoxAlone)
{
    recordBesideACardThatCannotBeActivated();

    EXPECT_EQ(openBS(kCardSlot), NO_SLOT);
    EXPECT_THAT(deviceNumbers(), ElementsAre(0, kBoxSerialNumber));
    EXPECT_TRUE(valueOf<bool>(detectBS, slot));
    expectPackets();
}

/// A driver call for the card fails while the library starts: the scan's register read of its
/// slot, the first register read of its activation, or the activation's opening of the card.
struct EarlyFailure
{
    const char* name;
    // Counts calls of `function` from 1, from the moment the fault is armed. fail() strikes that
    // call alone, keepFailing() that call and those after it.
    std::uint64_t call;
    /// What a call to its empty slot says.
    std::string failure;
    /// Whether it could come into any slot, having failed before it told its own.
    bool couldTakeAnySlot;
    // The default serves the rows that fail a register read; a row that names another function
    // must give its own errorLine as well.
    const char* function = "MmAccessApi_Read";
    /// Logged at each try.
    std::string errorLine = std::string{"check: "} + kReadFailure;
};

// PrintToStringParamName() builds the test's name from this output, so a name may hold only
// letters, digits and underscores, and must differ from row to row.
void PrintTo(const EarlyFailure& failure, std::ostream* stream)
{
    *stream << failure.name;
}

// WithParamInterface adds the parameter alone, since the fixture already is a gtest Test;
// TestWithParam would bring in a second Test base.
class ACardThatFailsAtTheStart : public BadDevice, public WithParamInterface<EarlyFailure>
{};

TEST_P(ACardThatFailsAtTheStart, IsMappedByTheFirstCallToItsSlotAndRecords)
{
    attachCard();
    sim::TwoDockHeadstage::plugInto(port(1), sim::Gen2Probe::Type::kr2mFourShanks);
    computer.faults.fail(GetParam().function, GetParam().call);

    // One call does it all: it starts the library, whose try is struck, then finds slot 2 empty
    // and tries the card again, this time with success.
    ASSERT_EQ(openBS(slot), SUCCESS);
    EXPECT_TRUE(computer.faults.hasStruck());
    EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, slot), FieldsAre(KR_PLATFORM_PXI, 0));
    // Both tries together boot the board once.
    EXPECT_EQ(card().board().boots(), 1);

    ASSERT_EQ(openProbe(slot, 1, 1), SUCCESS);
    ASSERT_EQ(init(slot, 1, 1), SUCCESS);
    record(10ms);
    std::vector<PacketInfo> info(64);
    int count = 0;
    EXPECT_EQ(readPackets(slot, 1, 1, SOURCE_AP, info.data(), nullptr, 384, 64, &count), SUCCESS);
    EXPECT_GT(count, 0);
}

// While the failure lasts, each call to the empty slot tries again and adds the cause to its
// message. scanBS() gives the cause alone, without the part about the slot.
TEST_P(ACardThatFailsAtTheStart, NamesItsFailureAtEachCallToAnEmptySlotWhileItKeepsFailing)
{
    attachCard();
    computer.faults.keepFailing(GetParam().function, GetParam().call);

    for (int call = 1; call <= 3; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(openBS(slot), NO_SLOT);
        EXPECT_EQ(lastErrorMessage(), "no slot found at index 2; " + GetParam().failure);
        // The start's try, and one for each call.
        EXPECT_THAT(log.errors(), Contains(GetParam().errorLine).Times(call + 1));
    }
    EXPECT_EQ(getDeviceInfo(slot, nullptr), NO_SLOT);
    EXPECT_EQ(lastErrorMessage(), "no slot found at index 2; " + GetParam().failure);
    EXPECT_EQ(scanBS(), IO_ERROR);
    EXPECT_EQ(lastErrorMessage(), GetParam().failure);
    EXPECT_EQ(openBS(3), NO_SLOT);

    computer.faults.clear();
    // With the fault gone, detectBS() alone maps the card, so openBS() finds it in place.
    EXPECT_TRUE(valueOf<bool>(detectBS, slot));
    EXPECT_EQ(openBS(slot), SUCCESS);
    EXPECT_EQ(card().board().boots(), 1);
    EXPECT_EQ(openBS(3), NO_SLOT);
    // Nothing is left to try again, so the message names no cause.
    EXPECT_EQ(lastErrorMessage(), "no slot found at index 3");
}

TEST_P(ACardThatFailsAtTheStart, IsTriedAgainByACallToAnotherSlotOnlyIfItCouldTakeThatSlot)
{
    attachCard();
    computer.faults.keepFailing(GetParam().function, GetParam().call);
    // A card whose address could not be read is not detected at all, while one that failed later
    // is listed.
    ASSERT_EQ(deviceNumbers().empty(), GetParam().couldTakeAnySlot);

    const std::uint64_t calls = computer.faults.calls();
    EXPECT_EQ(openBS(3), NO_SLOT);
    // The count of driver calls shows whether anything was tried. In the row "Scan" the address is
    // unknown, so the card might belong in slot 3; in the other rows it has told slot 2, and a
    // call to slot 3 leaves it alone.
    EXPECT_EQ(computer.faults.calls() > calls, GetParam().couldTakeAnySlot);
    EXPECT_EQ(lastErrorMessage(), GetParam().couldTakeAnySlot
                                      ? "no slot found at index 3; " + GetParam().failure
                                      : "no slot found at index 3");
}

INSTANTIATE_TEST_SUITE_P(
    In, ACardThatFailsAtTheStart,
    Values(EarlyFailure{"Scan", 1, "the PXI scan failed: FpgaManager IO error: simulated error 4",
                        true},
           EarlyFailure{"Activation", 2,
                        "device [PXI,0] could not be activated: FpgaManager IO error: simulated "
                        "error 4",
                        false},
           // The first opens the card as the bus is enumerated, the second finds no card behind it.
           EarlyFailure{"Opening", 3,
                        "device [PXI,0] could not be activated: PXI[0] no longer opens", false,
                        "DeviceApi_CreateObj", "platform_PXI::Activate: PXI[0] no longer opens"}),
    PrintToStringParamName());

// The first openBS() leaves a driver's error text in the log. When the retry gets no text of its
// own, its message must fall back on the code, IO_ERROR, and not pick up that older line.
TEST_F(BadDevice, AFailureThatTheDriverCannotExplainIsNamedByItsCodeNotByAnOlderLine)
{
    attachCard();
    computer.faults.keepFailing("MmAccessApi_Read");
    ASSERT_EQ(openBS(slot), NO_SLOT);

    // From the sixth call of the retry on, every call fails, SystemApi_Create too.
    computer.faults.keepFailing("", 6);
    EXPECT_EQ(openBS(slot), NO_SLOT);
    EXPECT_EQ(lastErrorMessage(), "no slot found at index 2; the PXI scan failed: IO_ERROR");
}

// The card never told its slot, so its failure to open counts as one of the PXI scan, not of
// device [PXI,0], and a call to any slot may try it again.
TEST_F(BadDevice, ACardThatNoLongerOpensIsNamedAndTriedAgainUntilItDoes)
{
    attachCard();
    // Its geographic address, at the start.
    computer.faults.fail("MmAccessApi_Read");
    ASSERT_THAT(deviceNumbers(), IsEmpty());
    ASSERT_TRUE(computer.faults.hasStruck());

    computer.faults.keepFailing("DeviceApi_CreateObj");
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(openBS(slot), NO_SLOT);
        EXPECT_EQ(lastErrorMessage(),
                  "no slot found at index 2; the PXI scan failed: PXI[0] no longer opens");
    }
    EXPECT_EQ(scanBS(), IO_ERROR);

    computer.faults.clear();
    EXPECT_EQ(openBS(slot), SUCCESS);
    EXPECT_EQ(card().board().boots(), 1);
}

TEST_F(BadDevice, AScanEndsWithItsFirstFailureThoughACardBehindItLiesOutsideTheSlots)
{
    computer.attach<sim::PxiCard>(0, kCardSlot);
    computer.attach<sim::PxiCard>(1, /*geographic address*/ 40);
    computer.faults.keepFailing("MmAccessApi_Read");
    ASSERT_THAT(deviceNumbers(), IsEmpty());

    // The first card's address; the second card then reads its own.
    computer.faults.fail("MmAccessApi_Read");
    EXPECT_EQ(scanBS(), IO_ERROR);
    EXPECT_THAT(log.errors(), Contains(HasSubstr("Geographic address 40 lies outside")));
    EXPECT_EQ(lastErrorMessage(), std::string{"the PXI scan failed: "} + kReadFailure);
}

// The cards are scanned before the boxes. Both fail in the last scan, and the message must keep
// the card's cause although the list of boxes fails later; hasStruck() proves that it did.
TEST_F(BadDevice, AScanEndsWithItsFirstFailureThoughTheOtherPlatformFailsAfterIt)
{
    auto& card = computer.attach<sim::PxiCard>(0, kCardSlot);
    attachBox();
    computer.faults.fail("MmAccessApi_Read");
    ASSERT_THAT(deviceNumbers(), ElementsAre(kBoxSerialNumber));

    card.unplug();
    computer.faults.keepFailing("FT_CreateDeviceInfoList");
    EXPECT_EQ(scanBS(), IO_ERROR);
    EXPECT_TRUE(computer.faults.hasStruck());
    EXPECT_EQ(lastErrorMessage(), "the PXI scan failed: PXI[0] no longer opens");
}

TEST_F(BadDevice, ABoxThatCouldNotBeListedIsLookedForOnlyAtTheSlotThatMapBSNames)
{
    attachBox();
    computer.faults.keepFailing("FT_CreateDeviceInfoList");
    ASSERT_THAT(deviceNumbers(), IsEmpty());

    const std::uint64_t calls = computer.faults.calls();
    // No mapping names slot 2 yet, so listing the boxes could not fill it and the driver is not
    // asked.
    EXPECT_EQ(openBS(slot), NO_SLOT);
    EXPECT_EQ(computer.faults.calls(), calls);
    EXPECT_EQ(lastErrorMessage(), "no slot found at index 2");

    // Fails without a driver call, yet records that the box belongs in slot 2. From here on a call
    // to slot 2 lists the boxes, while one to slot 3 still does not.
    EXPECT_EQ(mapBS(kBoxSerialNumber, slot), FAILED);
    EXPECT_EQ(openBS(3), NO_SLOT);
    EXPECT_EQ(computer.faults.calls(), calls);
    EXPECT_EQ(openBS(slot), NO_SLOT);
    EXPECT_GT(computer.faults.calls(), calls);
    EXPECT_EQ(lastErrorMessage(), "no slot found at index 2; the USB scan failed: USB IO error: 4");

    computer.faults.clear();
    EXPECT_EQ(openBS(slot), SUCCESS);
}

TEST_F(BadDevice, TryingAgainSparesTheCardsThatWork)
{
    auto& first = computer.attach<sim::PxiCard>(0, kCardSlot);
    auto& second = computer.attach<sim::PxiCard>(1, kCardSlot + 1);
    // The second card's geographic address.
    computer.faults.fail("MmAccessApi_Read", 2);

    ASSERT_EQ(openBS(kCardSlot), SUCCESS);
    ASSERT_TRUE(computer.faults.hasStruck());
    EXPECT_THAT(deviceNumbers(), ElementsAre(0));
    EXPECT_EQ(openBS(kCardSlot + 1), SUCCESS);
    EXPECT_THAT(deviceNumbers(), ElementsAre(0, 1));

    // Each read it once to be scanned, and once to be activated.
    EXPECT_EQ(first.addressReads(), 2);
    EXPECT_EQ(first.board().boots(), 1);
    EXPECT_EQ(second.addressReads(), 2);
    EXPECT_EQ(second.board().boots(), 1);
    EXPECT_EQ(openBS(kCardSlot + 2), NO_SLOT);
    EXPECT_EQ(scanBS(), SUCCESS);
    EXPECT_EQ(first.addressReads() + second.addressReads(), 4);
}

class ACardOutsideTheSlots : public BadDevice, public WithParamInterface<std::uint32_t>
{};

// The card left out is number 0 on the bus; the one behind it keeps its number 1 and takes slot 5
// as usual.
TEST_P(ACardOutsideTheSlots, IsLeftOutAndTheCardBehindItTakesItsSlot)
{
    computer.attach<sim::PxiCard>(0, GetParam());
    auto& behind = computer.attach<sim::PxiCard>(1, kCardSlot);

    EXPECT_EQ(openBS(kCardSlot), SUCCESS);
    EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, kCardSlot), FieldsAre(KR_PLATFORM_PXI, 1));
    EXPECT_EQ(behind.board().boots(), 1);
    EXPECT_THAT(deviceNumbers(), ElementsAre(1));
    EXPECT_THAT(log.errors(), ElementsAre("platform_PXI::Scan: PXI[0] -> Geographic address " +
                                          std::to_string(GetParam()) +
                                          " lies outside slots 0 to 31; the card is left out"));
}

// 32 is the first address past the last slot, 31.
INSTANTIATE_TEST_SUITE_P(At, ACardOutsideTheSlots, Values(32u, 40u));

TEST_F(BadDevice, AFlushThatReportsFailureDoesNotStopTheBox)
{
    attachBox();
    plug<sim::Headstage>(1);
    recordOnTheBox();
    const double degrees = valueOf<double>(bs_getTemperature, slot);

    double measured = 0;
    computer.faults.fail("FT_WritePipe");
    EXPECT_EQ(bs_getTemperature(slot, &measured), IO_ERROR);
    // Armed after the failed write, so that it hits the flush which a following access makes. The
    // accesses must still give the right temperature.
    computer.faults.keepFailing("FT_FlushPipe");
    for (int access = 0; access < 3; ++access) {
        EXPECT_EQ(bs_getTemperature(slot, &measured), SUCCESS);
        EXPECT_EQ(measured, degrees);
    }
    // Without this check the test would also pass if no flush were tried.
    EXPECT_TRUE(computer.faults.hasStruck());
    expectPackets();
}

} // namespace
} // namespace Karvelonite::test

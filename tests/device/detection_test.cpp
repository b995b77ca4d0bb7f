/*
 * Checks how a port finds and identifies its headstage, and which sync clock settings a slot
 * accepts, on each platform. The detection tests plug a simulated headstage, prepare its EEPROM or
 * leave it out, and compare the name, version, serial number and driver that the API reports. The
 * API calls detect the headstage on demand, so most tests never open the port themselves.
 */
#include "sim/headstage/singledock.h"
#include "tests/support/rig.h"

#include <cmath>

namespace Karvelonite::test {
namespace {

using EepromType = sim::Eeprom::Type;

class Detection : public EveryPlatform
{
protected:
    kr_handle_t headstageHandle()
    {
        const auto station = valueOf<kr_handle_t>(kr_GetSlotHandle, slot);
        return valueOf<kr_handle_t>(kr_GetHeadStage, valueOf<kr_handle_t>(kr_GetPort, station, 1),
                                    0);
    }

    /// As "PN 1.2 #3", after a fresh detection.
    std::string identity()
    {
        // Without the close, the calls below could answer from an earlier detection instead of the
        // EEPROM that is fitted now.
        EXPECT_EQ(closePort(slot, 1), SUCCESS);
        const auto id = valueOf<HardwareID>(getHeadstageHardwareID, slot, 1);
        return textOf(readHSPN, slot, 1) + " " + std::to_string(id.majorVersion) + "." +
               std::to_string(id.minorVersion) + " #" + std::to_string(id.serialNumber);
    }
};

TEST_P(Detection, AnEmptyPortOpensWithoutComplaintButHasNoLink)
{
    EXPECT_EQ(openPort(slot, 2), SUCCESS);
    EXPECT_FALSE(valueOf<bool>(detectHeadStage, slot, 2));
    EXPECT_FALSE(valueOf<bool>(detectFlex, slot, 2, 1));
    EXPECT_EQ(openProbe(slot, 2, 1), NO_LINK);
    EXPECT_EQ(log.lastError(), "bscport::getHeadStage: NO_LINK: No headstage detected on port 2");
    EXPECT_EQ(bistStartPRBS(slot, 2), NO_LINK);
    // Ports count from 1 but the logged index from 0: port 5 gives 4, and port 0 gives 0 - 1,
    // which wraps to 4294967295 as an unsigned 32-bit number.
    for (const auto& [wrong, index] : {std::pair{0, "4294967295"}, std::pair{5, "4"}}) {
        EXPECT_EQ(openPort(slot, wrong), WRONG_PORT);
        EXPECT_EQ(log.lastError(),
                  std::string{"basestation::getPort: port index "} + index + " out of bound ");
    }
}

TEST_P(Detection, ReadsEitherLayoutFromEveryKindOfEeprom)
{
    const struct
    {
        EepromType type;
        std::uint8_t address;
        void (sim::Headstage::*burn)(const sim::Identity&);
    } cases[] = {
        {EepromType::cat24c04, 0xA4, &sim::Headstage::burnLayout1},
        {EepromType::cat24c04, 0xAC, &sim::Headstage::burnLayout2},
        {EepromType::m24128, 0xA4, &sim::Headstage::burnLayout1},
        {EepromType::m24128, 0xA4, &sim::Headstage::burnLayout2},
    };
    // The serial number needs more than 32 bits, and the blanks and the tab around the name must
    // be gone when it is read back.
    for (const auto& [type, address, burn] : cases) {
        auto& headstage = plug<sim::Headstage>(1);
        headstage.fitEeprom(type, address);
        (headstage.*burn)({"  KRM_HS_95 \t", 123456789012, 2, 7});
        EXPECT_EQ(identity(), "KRM_HS_95 2.7 #123456789012");
        EXPECT_EQ(textOf(getHeadstageDriverID, slot, 1), "class Karvelonite::krm_hs_95");
    }
    // One of the four cases sits at 0xAC, so four detections leave exactly one warning.
    EXPECT_THAT(log.warnings(), ElementsAre(EndsWith("detected on alternate location 0XAC")));
}

TEST_P(Detection, ABlankHeadstageIsUnknownUntilItIsGivenAnIdentity)
{
    plug<sim::Headstage>(1).fitEeprom();
    EXPECT_EQ(identity(), "Uninitialized 0.0 #0");
    EXPECT_EQ(textOf(getHeadstageDriverID, slot, 1), "class Karvelonite::UnknownHeadstage");
    EXPECT_EQ(openProbe(slot, 1, 1), WRONG_DOCK_ID);
    EXPECT_THAT(log.lastError(), EndsWith("Dock ID out of range: 1 > 0"));

    ASSERT_EQ(kr_StoreHardwareID(headstageHandle(), {3, 4, 56, "KRM_HS_97"}), SUCCESS);
    // Read before identity() closes the port, so the new identity must hold both at once and after
    // a fresh detection.
    EXPECT_EQ(valueOf<std::uint64_t>(readHSSN, slot, 1), 56u);
    EXPECT_EQ(identity(), "KRM_HS_97 3.4 #56");
    EXPECT_EQ(valueOf<int>(getHSSupportedProbeCount, slot, 1), 2);
}

TEST_P(Detection, TheOlderLayoutKeepsTwentyCharactersAndNoNulIsAdded)
{
    auto& headstage = plug<sim::Headstage>(1);
    headstage.burnLayout1({"OLD", 1});
    headstage.eeprom().burnByte(40, 0);
    // 25 characters go in, and the first 20, A to T, come back.
    ASSERT_EQ(kr_StoreHardwareID(headstageHandle(), {5, 6, 7, "ABCDEFGHIJKLMNOPQRSTUVWXY"}),
              SUCCESS);
    EXPECT_EQ(identity(), "ABCDEFGHIJKLMNOPQRST 5.6 #7");

    // The dashes would show a terminating NUL or a fifth character written beyond the length of 4.
    char text[] = "--------";
    EXPECT_EQ(readHSPN(slot, 1, text, 4), SUCCESS);
    EXPECT_STREQ(text, "ABCD----");
}

TEST_P(Detection, WithoutAnEepromItIsTheOneHeadstageThatHasNone)
{
    plug<sim::Headstage>(1);
    EXPECT_EQ(identity(), "KRM_HS_57 1.0 #0");
    // The call succeeds although nothing is stored; the warning is the only sign of it.
    EXPECT_EQ(kr_StoreHardwareID(headstageHandle(), {}), SUCCESS);
    EXPECT_THAT(log.warnings(), ElementsAre(EndsWith("Store operation failed")));
}

TEST_P(Detection, ALinkThatDoesNotLockLeavesNoHeadstage)
{
    // No probe is docked, and the link of this headstage does not lock without one.
    plug<sim::SingleDockHeadstage>(1);
    EXPECT_FALSE(valueOf<bool>(detectHeadStage, slot, 1));
    EXPECT_THAT(log.lastError(), EndsWith("lock with headstage (KR1: no probe connected?)"));
}

TEST_P(Detection, TheEepromSelfTestFindsAChipThatKeepsNothing)
{
    sim::Eeprom& eeprom = plug<sim::Headstage>(1).fitEeprom();
    EXPECT_EQ(bistEEPROM(slot, 1), SUCCESS);
    // This is 0x12345678 with its low byte first, in the last four of the first 256 bytes.
    EXPECT_THAT(eeprom.bytes(252, 4), ElementsAre(0x78, 0x56, 0x34, 0x12));

    eeprom.writeProtected = true;
    EXPECT_EQ(bistEEPROM(slot, 1), BIST_ERROR);
    EXPECT_EQ(log.lastError(), "headstage::bist_EEPROM: Headstage EEPROM read/write bist failed");
}

INSTANTIATE_TEST_SUITE_P(On, Detection, ValuesIn(kPlatforms), PrintToStringParamName());

class SyncClock : public EveryPlatform
{};

TEST_P(SyncClock, TakesEvenPeriodsFrom2To32766Milliseconds)
{
    ASSERT_EQ(openBS(slot), SUCCESS);
    EXPECT_EQ(valueOf<double>(getSyncClockFrequency, slot), 1.0);
    EXPECT_EQ(setSyncClockPeriod(slot, 32766), SUCCESS);
    // 500 Hz is a period of 1000 / 500 = 2 ms, the shortest one; it is the value still expected at
    // the end, after all the refusals.
    EXPECT_EQ(setSyncClockFrequency(slot, 500), SUCCESS);

    // 3 and -3 are odd, 0 and -2 are even but too small, and 32768 is the next even number above
    // the longest period.
    for (const int period : {0, 3, -3, -2, 32768})
        EXPECT_EQ(setSyncClockPeriod(slot, period), PARAMETER_INVALID) << period;
    // 3 Hz would be 333.3 ms, not an even period; 0.03 Hz would be 33333 ms, too long; 501 Hz
    // would be just under 2 ms. NaN comes last, so the message checked below is the one it caused:
    // the range check must catch it too.
    for (const double hertz : {3.0, 0.03, 501.0, std::nan("")})
        EXPECT_EQ(setSyncClockFrequency(slot, hertz), PARAMETER_INVALID) << hertz;
    EXPECT_EQ(log.lastError(), "basestation::setSyncClockFrequency: Frequency must be greater than "
                               "0.0305194 and less than 500 Hz");
    EXPECT_EQ(valueOf<int>(getSyncClockPeriod, slot), 2);
}

INSTANTIATE_TEST_SUITE_P(On, SyncClock, ValuesIn(kPlatforms), PrintToStringParamName());

} // namespace
} // namespace Karvelonite::test

/*
 * Runs the public API against a simulated optical headstage in port 1 and compares driver choice,
 * supply voltage, stored identities and LED retries with what the board and the log show. plugIn()
 * starts each case: it closes the port, plugs in a new board with the given product number, docks
 * a probe and empties the log. Tests that alter the board do so before the first API call, since
 * drivers are chosen from what is found there. failLEDWrites() has to come after detection, as its
 * losses hit whichever transfers come next.
 */
#include "api/walk.h"
#include "sim/headstage/optical.h"
#include "tests/support/rig.h"

namespace Karvelonite::test {
namespace {

class SingleDock : public Rig
{
protected:
    SingleDock() { attachBasestation(); }

    /// The bridge of the optical board is in no other driver's way.
    sim::SingleDockHeadstage& plugIn(const char* productNumber)
    {
        // Loops call plugIn() again on the same port, so the drivers of the former board have to
        // go first.
        EXPECT_EQ(closePort(slot, 1), SUCCESS);
        auto& board = plug<sim::OpticalHeadstage>(1, sim::Identity{productNumber, 777});
        board.dock(std::make_shared<sim::Probe>(), {"KR7575", 1234});
        log.clear();
        return board;
    }

    /// The next `count` attempts to drive the serializer's pins time out.
    void failLEDWrites(int count)
    {
        // One attempt at the pins is itself sent up to five times, so failLEDWrites(3) has to lose
        // 15 acknowledges.
        constexpr int kTriesOfATransfer = 5;
        port(1).channel().dropAcknowledges(count * kTriesOfATransfer);
    }
};

std::vector<std::uint8_t> bytesOfText(std::string_view text)
{
    return {text.begin(), text.end()};
}

TEST_F(SingleDock, TheProductNumberChoosesDriversAndSupply)
{
    // The nhp1 rows expect 777 as the probe's serial number, which is the one plugIn() gives the
    // headstage, not the 1234 of the docked probe.
    const struct
    {
        const char* productNumber;
        const char* headstage;
        double volts;
        const char* flex;
        const char* flexProductNumber;
        const char* probe;
        std::uint64_t probeSerialNumber;
    } rows[]{
        // clang-format off
        {"KR3_HS_30", "::kr1_headstage", 4.15, "::kr1_flex", "KR3_FLEX_01", "kr1_probe", 1234},
        {"LUMA_HS_01", "::opto_headstage", 4.5, "::opto_flex", "KR3_FLEX_01", "kr1_probe", 1234},
        {"KRNH_HS_56", "::nhp1_headstage", 4.15, "nhp1_flex", "KRNH_FLEX_55", "nhp1_probe", 777},
        {"KRNH_HS_55", "::nhp1_custom_headstage", 4.15, "nhp1_flex", "KRNH_FLEX_55", "nhp1_custom_probe", 777},
        // clang-format on
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.productNumber);
        const auto& board = plugIn(row.productNumber);
        EXPECT_THAT(textOf(getHeadstageDriverID, slot, 1), EndsWith(row.headstage));
        EXPECT_NEAR(portAt(slot, 1).GetHeadstageVoltage(), row.volts, 0.05);
        EXPECT_THAT(textOf(getFlexDriverID, slot, 1, 1), EndsWith(row.flex));
        EXPECT_EQ(textOf(readFlexPN, slot, 1, 1), row.flexProductNumber);
        EXPECT_THAT(textOf(getProbeDriverID, slot, 1, 1), EndsWith(row.probe));
        EXPECT_EQ(valueOf<std::uint64_t>(readProbeSN, slot, 1, 1), row.probeSerialNumber);

        EXPECT_EQ(bistEEPROM(slot, 1), SUCCESS);
        EXPECT_TRUE(board.ledOn());
        EXPECT_THAT(log.warnings(), IsEmpty());
    }
}

TEST_F(SingleDock, AProbeWithoutADriverStillTellsWhatItIs)
{
    plugIn("KR3_HS_30").burnProbeIdentity({"KR0000", 5});
    EXPECT_THAT(textOf(getProbeDriverID, slot, 1, 1), EndsWith("probe_unknown"));
    EXPECT_EQ(textOf(readProbePN, slot, 1, 1), "KR0000");
}

TEST_F(SingleDock, AFlexIdentityIsStoredWithoutHarmToTheProbes)
{
    sim::Eeprom& eeprom = plugIn("KR3_HS_30").flexEeprom();
    flex& docked = flexAt(slot, 1, 1);

    // The probe's identity goes in first, so that the flex's can be seen to spare it. The probe's
    // serial number fills bytes 0 to 7, lowest byte first, and the flex's 99 is not stored over
    // it. The flex's name is cut to 20 characters, bytes 20 to 39, because the probe's product
    // number starts at byte 40.
    docked.StoreProbeID(makeHardwareID(9, 9, 0x0807'0605'0403'0201, "KR7572"));
    docked.Store(makeHardwareID(3, 4, 99, "A_NAME_OF_25_CHARACTERS__"));
    EXPECT_THAT(eeprom.bytes(0, 12), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0xFF, 3, 4));
    EXPECT_EQ(eeprom.bytes(20, 26), bytesOfText("A_NAME_OF_25_CHARACTKR7572"));

    // A shorter name must not keep the tail of the longer one, or this would read back as
    // SHORTE_OF_25_CHARACT.
    docked.Store(makeHardwareID(5, 6, 99, "SHORT"));
    const auto id = valueOf<HardwareID>(getFlexHardwareID, slot, 1, 1);
    EXPECT_EQ(id.majorVersion, 5);
    EXPECT_EQ(id.minorVersion, 6);
    EXPECT_STREQ(id.productNumber, "SHORT");
}

TEST_F(SingleDock, AnNhp1FlexStoresNothingAndMayLackItsEeprom)
{
    plugIn("KRNH_HS_56").removeFlexEeprom();
    flexAt(slot, 1, 1).Store({});
    flexAt(slot, 1, 1).StoreProbeID({});
    EXPECT_EQ(bistEEPROM(slot, 1), SUCCESS);
    EXPECT_THAT(log.warnings(),
                ElementsAre("nhp1_flex::Store: nhp1 flex has no EEPROM to store ID.",
                            "nhp1_flex::StoreProbeID: no EEPROM",
                            "flex::bist_EEPROM: No flex EEPROM."));
}

TEST_F(SingleDock, TheSelfTestFindsAFlexEepromThatDoesNotStore)
{
    // An EEPROM that is present but keeps nothing is an error even for nhp1, where an absent one
    // just gives a warning.
    for (const char* productNumber : {"KR3_HS_30", "LUMA_HS_01", "KRNH_HS_56", "KRNH_HS_55"}) {
        plugIn(productNumber).flexEeprom().writeProtected = true;
        EXPECT_EQ(bistEEPROM(slot, 1), BIST_ERROR) << productNumber;
        EXPECT_THAT(log.lastError(), EndsWith("Flex EEPROM read/write bist failed"));
    }
}

TEST_F(SingleDock, TheLEDIsTriedFourTimes)
{
    const auto& board = plugIn("KR3_HS_30");
    // Detection sends transfers of its own, which would use up the lost acknowledges meant for the
    // LED.
    ASSERT_TRUE(valueOf<bool>(detectHeadStage, slot, 1));

    failLEDWrites(3);
    EXPECT_EQ(setHSLed(slot, 1, true), SUCCESS);
    EXPECT_TRUE(board.ledOn());
    EXPECT_THAT(log.warnings(),
                AllOf(SizeIs(3), Each("kr1_headstage::setLEDState: retry set state: 1")));

    // Four attempts of five sends use up the 20 losses, so the call after the timeout succeeds.
    failLEDWrites(4);
    EXPECT_EQ(setHSLed(slot, 1, false), TIMEOUT);
    EXPECT_EQ(log.lastError(), "kr1_headstage::setLEDState: Unable to set LED to 0 (timeout)");
    EXPECT_EQ(setHSLed(slot, 1, false), SUCCESS);
    EXPECT_FALSE(board.ledOn());
}

TEST_F(SingleDock, TheLEDOfAnNhp1IsTriedThreeTimes)
{
    plugIn("KRNH_HS_55");
    ASSERT_TRUE(valueOf<bool>(detectHeadStage, slot, 1));

    failLEDWrites(3);
    EXPECT_EQ(setHSLed(slot, 1, true), TIMEOUT);
    // Three attempts make two retries, logged here as errors. The 1 is the requested state, not a
    // count.
    EXPECT_THAT(log.errors(), Contains("nhp1_headstage::setLEDState: retry set state: 1").Times(2));
    EXPECT_THAT(log.lastError(), Not(HasSubstr("LED")));
}

} // namespace
} // namespace Karvelonite::test

/*
 * Drives the connect-board code through the exported calls and a few driver methods, then judges
 * it by what the simulated hardware holds afterwards: flash bytes, register words, supply volts
 * and log lines. The base fixture attaches a card with one kind of board while it is constructed,
 * and the derived fixtures pick the optical board or take the kind as a parameter. The multiprobe
 * board shares one supply between its ports, whereas the optical board switches each port by
 * itself. Time is simulated, so durations can be compared exactly.
 */
#include "api/walk.h"
#include "basestation/pxi/basestationpxi.h"
#include "sim/headstage/twodock.h"
#include "sim/probe/gen1probe.h"
#include "tests/support/rig.h"

namespace Karvelonite::test {
namespace {

using Board = sim::PxiCard::Board;
using Type = sim::Gen2Probe::Type;

class ConnectBoard : public Rig
{
protected:
    explicit ConnectBoard(Board board = Board::multiprobe) { attachCard(board); }

    // The cast to a reference throws std::bad_cast if the slot holds no basestation_PXI, so a test
    // fails there instead of going on with a null pointer.
    static bsconnect& driver()
    {
        return dynamic_cast<basestation_PXI&>(basestationAt(slot)).getBSC();
    }
    static bool detects(int portNumber) { return valueOf<bool>(detectHeadStage, slot, portNumber); }

    sim::NorFlash& flash() { return card().board().flash; }
    std::uint32_t peek(std::uint32_t address) { return card().registers.read(address); }
};

// Erased flash is all ones, so the getters have to recognise such a record; passing the raw bytes
// on would give a serial number of 0xFFFF'FFFF'FFFF'FFFF instead of 0.
TEST_F(ConnectBoard, ErasedIdentityReadsAsEmpty)
{
    EXPECT_EQ(textOf(readBSCPN, slot), "<empty>");
    EXPECT_EQ(valueOf<std::uint64_t>(readBSCSN, slot), 0u);
}

TEST_F(ConnectBoard, IdentityIsStoredInFlashWithAShortProductNumber)
{
    const std::vector<std::uint8_t> old(40, 'x');
    // The product number takes the last 24 of the 40 bytes. With no zero among them, the text has
    // to stop at the end of the field.
    flash().preload(0x80'0000, old);
    EXPECT_EQ(textOf(readBSCPN, slot), std::string(24, 'x'));

    driver().Store(makeHardwareID(2, 1, 0x0102'0304'0506'0708, "ABCDEFGHIJKLMNOPQRSTUVWXY"));

    // Two version bytes, six zeros, the serial number with its lowest byte first (\10 is octal for
    // 8), then the product number. Of the 25 letters passed in, 19 are stored; four written zeros
    // and the literal's own terminator fill up the 24-byte field, which makes 8 + 8 + 24 = 40
    // bytes.
    constexpr char kRecord[] = "\2\1\0\0\0\0\0\0\10\7\6\5\4\3\2\1ABCDEFGHIJKLMNOPQRS\0\0\0\0";
    EXPECT_THAT(flash().content(0x80'0000, 40), ElementsAreArray(kRecord));
    int major = 0;
    int minor = 0;
    ASSERT_EQ(getBSCVersion(slot, &major, &minor), SUCCESS);
    EXPECT_THAT(std::pair(major, minor), Pair(2, 1));
    EXPECT_EQ(valueOf<std::uint64_t>(readBSCSN, slot), 0x0102'0304'0506'0708u);
    EXPECT_STREQ(valueOf<HardwareID>(getBSCHardwareID, slot).productNumber, "ABCDEFGHIJKLMNOPQRS");
}

TEST_F(ConnectBoard, FlashSelfTestFindsABitStuckEitherWay)
{
    const auto selfTest = [] { return resultOf([] { driver().bist_EEPROM(); }); };
    EXPECT_EQ(selfTest(), SUCCESS);
    EXPECT_THAT(flash().erased, ElementsAre(0x84'0000));

    // Bit 0 of the second word stays low, which shows as soon as the sector is erased and should
    // read as all ones.
    flash().stuckBit = {0x84'0004, 0, false};
    EXPECT_EQ(selfTest(), READBACK_ERROR);
    EXPECT_THAT(log.lastError(), EndsWith("(expected 0xffffffff, but 0xfffffffe found)"));

    // A bit stuck high looks right in an erased sector, so only the programmed pattern can reveal
    // it: 0xabcdef0 reads back as 0xabcdef1.
    flash().stuckBit = {0x84'0000, 0, true};
    EXPECT_EQ(selfTest(), READBACK_ERROR);
    EXPECT_EQ(log.lastError(), "multiprobe_bsc::bist_EEPROM: BSC Flash sector erase bist failed "
                               "(expected 0xabcdef0, but 0xabcdef1 found)");
}

using MultiprobeBoard = ConnectBoard;

TEST_F(MultiprobeBoard, RailIsOnWhileOpenAndRestsASecondBetween)
{
    const auto open = [] { EXPECT_EQ(openBS(slot), SUCCESS); };
    // Scanning beforehand keeps its time out of the first measurement.
    ASSERT_EQ(scanBS(), SUCCESS);

    EXPECT_EQ(clock.measure(open), 3200ms);
    EXPECT_NEAR(port(4).supplyVolts(), 4.5, 0.001);
    ASSERT_EQ(closeBS(slot), SUCCESS);
    EXPECT_EQ(port(4).supplyVolts(), 0);
    // Reopening right after closing takes 800 ms longer than the first opening, because the rail
    // has to rest before it comes back on.
    EXPECT_EQ(clock.measure(open), 4000ms);
}

TEST_F(MultiprobeBoard, SupplyCoversItsRangeAndNoMore)
{
    // The DAC code falls as the voltage rises, from 0xFFF0 at 1.3 V to 0 at 5.1 V. It has 12 bits,
    // shifted left by four: 4.5 V is (5.1 - 4.5) / 3.8 * 4095 = 647 = 0x287, so 0x2870 shows that
    // -1 selects 4.5 V. A refused value must leave the code of the row before it, so the order of
    // the rows matters. NaN has its own row because it compares false with both limits.
    const struct
    {
        double volts;
        KR_ErrorCode result;
        std::uint32_t dac;
    } steps[]{{1.3, SUCCESS, 0xFFF0},           {5.1, SUCCESS, 0},
              {5.2, PARAMETER_INVALID, 0},      {-1, SUCCESS, 0x2870},
              {1.2, PARAMETER_INVALID, 0x2870}, {NAN, PARAMETER_INVALID, 0x2870}};
    ASSERT_EQ(openBS(slot), SUCCESS);

    for (const auto& step : steps) {
        EXPECT_EQ(resultOf([&] { portAt(slot, 1).SetHeadstageVoltage(step.volts); }), step.result);
        EXPECT_EQ(peek(0x4000'0200), step.dac) << step.volts;
    }
}

TEST_F(MultiprobeBoard, SharedSupplySuitsTheHeadstageThatNeedsMost)
{
    sim::Gen1Probe::plugInto(port(1));
    sim::TwoDockHeadstage::plugInto(port(2), Type::kr2m2bFourShanks);
    sim::Gen1Probe::plugInto(port(3));

    ASSERT_TRUE(detects(1));
    EXPECT_NEAR(port(1).supplyVolts(), 4.15, 0.001);
    ASSERT_TRUE(detects(2));
    // Port 3 has the same kind of probe as port 1, which got 4.15 V when it was alone. Detecting
    // it last must not pull the supply below the 4.3 V that port 2 needs.
    ASSERT_TRUE(detects(3));
    EXPECT_NEAR(port(1).supplyVolts(), 4.3, 0.001);
}

TEST_F(MultiprobeBoard, PortPacksSamplesExceptInADCModeAndIsClearedOnClosing)
{
    ASSERT_EQ(openPort(slot, 3), SUCCESS);
    portAt(slot, 3).setPSBDecoder(PSBDecoderType::Qel);
    EXPECT_EQ(port(3).control(), 0x30u);
    EXPECT_EQ(clock.measure([] { basestationAt(slot).setREC_NRESET(2, true); }), 80ms);
    EXPECT_EQ(port(3).control(), 0x34u);
    ASSERT_EQ(setDataMode(slot, 3, DATAMODE_ADC), SUCCESS);
    // ADC mode drops the packing bits 0x30, and the 0x04 that setREC_NRESET added is gone as well.
    EXPECT_EQ(port(3).control(), 0x102u);

    ASSERT_EQ(closePort(slot, 3), SUCCESS);
    EXPECT_EQ(port(3).control(), 0u);
    ASSERT_EQ(openPort(slot, 3), SUCCESS);
    // Reopening starts from the default again, so neither ADC mode nor the reset bit survives
    // closing.
    EXPECT_EQ(port(3).control(), 0x30u);
}

TEST_F(MultiprobeBoard, PortWithoutDeserializerDoesNotOpen)
{
    sim::Gen1Probe::plugInto(port(1));
    port(1).enableDeserializer(false);

    EXPECT_FALSE(detects(1));
    EXPECT_EQ(log.lastError(), "port_PXI_multiprobe::OnOpen: Deserializer not detected");
}

TEST_F(MultiprobeBoard, CalibrationOfA2CProbeSpansFourRegions)
{
    portAt(slot, 4).setPSBDecoder(PSBDecoderType::KRM2c);
    basestation& station = basestationAt(slot);

    station.SetChannelCalibration({4, 1, 500}, CalibrationType::apGain, 1.25);

    // Channel 500 is entry 500 - 384 = 116 of its region, at four bytes per channel. The word is
    // the negated gain in units of 1/16384: -1.25 * 16384 = -20480, which is 0xB000 in 16-bit
    // two's complement.
    EXPECT_EQ(peek(0x7307'0000 + 4 * 116), 0xB000u);
    EXPECT_EQ(station.GetChannelCalibration({4, 1, 500}, CalibrationType::apGain), 1.25);
    EXPECT_EQ(
        resultOf([&] { station.SetChannelCalibration({4, 1, 0}, CalibrationType::lfpGain, 1); }),
        NOTSUPPORTED);
    EXPECT_THAT(log.lastError(), StartsWith("multiprobe_bsc::SetKRxChannelCalibration: "));
}

TEST_F(MultiprobeBoard, AGainThatItsRegisterCannotHoldLeavesTheRegisterAsItWas)
{
    portAt(slot, 4).setPSBDecoder(PSBDecoderType::KRM2c);
    basestation& station = basestationAt(slot);
    station.SetChannelCalibration({4, 1, 500}, CalibrationType::apGain, 1.25);

    // Negated and scaled in the same way, -2 becomes +32768, one more than a signed 16-bit value
    // can hold. The check has to come before the write, or a wrapped number would replace the
    // 1.25.
    EXPECT_EQ(
        resultOf([&] { station.SetChannelCalibration({4, 1, 500}, CalibrationType::apGain, -2); }),
        PARAMETER_INVALID);

    EXPECT_EQ(peek(0x7307'0000 + 4 * 116), 0xB000u);
    EXPECT_EQ(log.lastError(), "multiprobe_bsc::SetKRxChannelCalibration: Calibration value -2 of "
                               "type 0 does not fit the register of channel 500.");
}

class OpticalBoard : public ConnectBoard
{
protected:
    OpticalBoard() : ConnectBoard(Board::optical) {}

    sim::OpticalBoard& hardware() { return dynamic_cast<sim::OpticalBoard&>(card().board()); }
    void plugIn(int portNumber, sim::Side side)
    {
        port(portNumber).plug(std::make_shared<sim::Headstage>(), side).burnLayout2({"NEW_HS", 1});
    }
    std::uint32_t switches() { return peek(0x4000'0100); }
};

TEST_F(OpticalBoard, EachPortPowersItsCableOnTheSideWhereItIs)
{
    // Looking for a headstage on an empty port must leave all switches off again.
    EXPECT_FALSE(detects(1));
    EXPECT_EQ(switches(), 0u);
    plugIn(1, sim::Side::a);
    plugIn(2, sim::Side::b);

    EXPECT_TRUE(detects(1));
    // The outer pairs hold one bit for each powered port, with port 1 in the lower place. The
    // middle pair marks ports whose cable is on side b: 00 while only port 1 is on, 10 once port 2
    // joins.
    EXPECT_EQ(switches(), 0b01'00'01u);
    EXPECT_EQ(peek(0x4000'0200), 8695u);
    EXPECT_TRUE(detects(2));
    EXPECT_EQ(switches(), 0b11'10'11u);
    EXPECT_NEAR(portAt(slot, 2).GetHeadstageVoltage(), 4.5, 0.001);

    ASSERT_EQ(closePort(slot, 1), SUCCESS);
    // Closing port 1 clears its own bits in both outer pairs and leaves port 2 as it was.
    EXPECT_EQ(switches(), 0b10'10'10u);
    EXPECT_EQ(port(1).control(), 0u);
    EXPECT_THAT(log.errors(), IsEmpty());
}

TEST_F(OpticalBoard, PortThatFailsToOpenIsLeftWithoutPower)
{
    plugIn(2, sim::Side::a);
    port(2).enableDeserializer(false);

    EXPECT_FALSE(detects(2));
    EXPECT_EQ(log.lastError(), "opto_bscport::OnOpen: Deserializer not detected");
    // A port that never opened will not be closed by its user, so the failed opening itself has to
    // take the power away.
    EXPECT_EQ(port(2).supplyVolts(), 0);
}

TEST_F(OpticalBoard, OpensWithoutMainSupplyOrMonitor)
{
    // A low main supply costs a warning and an absent monitor chip an error line, but bistBS
    // reports success both times.
    hardware().mainSupplyVolts = 10;
    EXPECT_EQ(bistBS(slot), SUCCESS);
    EXPECT_THAT(log.warnings(), ElementsAre(EndsWith("VMain detection failed with timeout")));

    hardware().i2c.detach(0x3E);
    EXPECT_EQ(bistBS(slot), SUCCESS);
    EXPECT_THAT(log.errors(), Contains(EndsWith("ADC128D818 device not found on address 0x3e")));
}

TEST_F(OpticalBoard, RecordsBothBandsFromItsSecondPort)
{
    sim::Gen1Probe::plugInto(port(2));
    ASSERT_EQ(openProbe(slot, 2, 1), SUCCESS);
    ASSERT_EQ(init(slot, 2, 1), SUCCESS);

    record(10ms);

    EXPECT_GE(valueOf<kr_sourcestats>(dbg_sourcestats_read, slot, std::uint8_t{2}).packets, 290u);
    for (const auto& [source, fewest] : {std::pair{SOURCE_AP, 290}, {SOURCE_LFP, 23}}) {
        int filled = 0;
        ASSERT_EQ(getPacketFifoStatus(slot, 2, 1, source, &filled, nullptr), SUCCESS);
        EXPECT_GE(filled, fewest);
    }
}

TEST_F(OpticalBoard, RefusesWhatItsFirmwareLacks)
{
    basestation& station = basestationAt(slot);
    EXPECT_EQ(resultOf([] { portAt(slot, 1).setPSBDecoder(PSBDecoderType::KRM2b); }),
              PARAMETER_INVALID);
    EXPECT_EQ(resultOf([&] { station.setEmulatorSyncPattern({}); }), NOTSUPPORTED);
    EXPECT_EQ(resultOf([&] { station.setEmulatorType(SlotEmulatorType::KRM); }), NOTSUPPORTED);
    EXPECT_EQ(log.lastError(), "opto_bsc::ConfigureEmulationType: Emulation mode not supported on "
                               "this platform: KRM");
}

class EitherBoard : public ConnectBoard, public WithParamInterface<Board>
{
protected:
    // GetParam is static and googletest sets the parameter before it constructs the fixture, so
    // the call works although the WithParamInterface base is initialised after ConnectBoard.
    EitherBoard() : ConnectBoard(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(Of, EitherBoard, Values(Board::multiprobe, Board::optical));

TEST_P(EitherBoard, NoFailedTransferLeavesAHeadstagePoweredOrThePortUnusable)
{
    plug<sim::Headstage>(1);
    ASSERT_EQ(scanBS(), SUCCESS);

    // Round n makes the nth driver call fail. The fault strikes once, so a second openPort or
    // closeBS has to succeed at once, without any other recovery. The loop ends after the first
    // round that needs fewer than n calls and so ran without a fault.
    for (std::uint64_t call = 1;; ++call) {
        SCOPED_TRACE(call);
        computer.faults.failAt(call);
        if (openPort(slot, 1) != SUCCESS) {
            ASSERT_EQ(openPort(slot, 1), SUCCESS);
            ASSERT_NEAR(port(1).supplyVolts(), 4.5, 0.001);
            ASSERT_EQ(port(1).control(), 0x30u);
        }
        if (closeBS(slot) != SUCCESS) {
            ASSERT_EQ(closeBS(slot), SUCCESS);
        }
        ASSERT_EQ(port(1).supplyVolts(), 0);
        if (!computer.faults.hasStruck())
            break;
    }
    // The last fault is still armed and could otherwise strike during teardown.
    computer.faults.clear();
}

} // namespace
} // namespace Karvelonite::test

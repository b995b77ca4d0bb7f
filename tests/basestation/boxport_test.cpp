/*
 * Exercises the headstage ports of the box: cable detection, supply voltage, the control register
 * and per-channel calibration. Calls go through the exported functions or straight to the driver,
 * and results are read from the simulated port, the supply codes and raw registers. Time is
 * simulated, so waits are compared exactly. Ports are numbered from 1 in the exported functions
 * and calibration addresses but from 0 in the driver and board, so port 2 is getPort(1) and
 * supplyCode(1).
 */
#include "tests/basestation/openbox.h"

#include <limits>

namespace Karvelonite::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

class BoxPort : public OpenBox
{
protected:
    // Returns the simulated time that opening takes; a failed open is reported from inside the
    // measured call.
    std::chrono::milliseconds timeToOpen(int number)
    {
        return clock.measure([&] { EXPECT_EQ(openPort(slot, number), SUCCESS); });
    }

    // Goes to the driver directly and lets resultOf turn the outcome into an error code, so
    // refusals compare like those of exported functions.
    KR_ErrorCode setVoltage(double volts)
    {
        return resultOf([&] { driver().getPort(0).SetHeadstageVoltage(volts); });
    }

    KR_ErrorCode calibrate(ChannelAddress address, std::uint32_t type, double value)
    {
        return resultOf(
            [&] { driver().SetChannelCalibration(address, CalibrationType{type}, value); });
    }
};

TEST_F(BoxPort, FindsAHeadstageOnEitherSideOfEitherConnector)
{
    for (const int number : {1, 2}) {
        for (const sim::Side side : {sim::Side::a, sim::Side::b}) {
            port(number).plug(std::make_shared<sim::Headstage>(), side).burnLayout2({"NOBODY", 7});

            EXPECT_TRUE(valueOf<bool>(detectHeadStage, slot, number));
            // 8695 is the code of the default 4.5 V. The code falls by about 17391 per volt below
            // 5 V, and 0.5 * 17391 is 8695 once truncated.
            EXPECT_EQ(box().board.supplyCode(number - 1), 8695);
            // 3 - number is the other port, which must stay off.
            EXPECT_EQ(port(3 - number).supplyVolts(), 0);

            ASSERT_EQ(closePort(slot, number), SUCCESS);
            EXPECT_EQ(port(number).supplyVolts(), 0);
            EXPECT_FALSE(port(number).deserializerEnabled());
            EXPECT_EQ(port(number).control(), 0U);
        }
    }
}

TEST_F(BoxPort, StaysUnpoweredUnlessExactlyOneSidebandIsLow)
{
    // With no cable neither sideband is low; opening still succeeds, at once and without a
    // warning.
    EXPECT_EQ(timeToOpen(1), 0ms);
    EXPECT_THAT(log.warnings(), IsEmpty());

    plug<sim::Headstage>(1);
    // Pulls the second sideband low as well, which makes the cable illegal. 2.4 V still counts as
    // low, while 2.44 V below counts as high.
    box().board.monitors[2].inputs[5] = [] { return 2.4; };
    EXPECT_EQ(timeToOpen(1), 0ms);
    EXPECT_EQ(port(1).supplyVolts(), 0);
    EXPECT_THAT(log.warnings(), ElementsAre("bs_dorvak_multiprobe::ConfigureCable: illegal cable "
                                            "connection configuration detected."));

    box().board.monitors[2].inputs[5] = [] { return 2.44; };
    timeToOpen(1);
    EXPECT_NEAR(port(1).supplyVolts(), 4.5, 1e-3);
}

TEST_F(BoxPort, WaitsForItsOwnSupplyToRiseAndToHaveFallen)
{
    plug<sim::Headstage>(1);
    plug<sim::Headstage>(2);
    EXPECT_EQ(timeToOpen(1), 3s + 60ms);

    ASSERT_EQ(closePort(slot, 1), SUCCESS);
    clock.advance(400ms);
    // The supply must have been off for a full second: 400 ms have passed since closing, so 600 ms
    // remain before the usual 3 s and 60 ms.
    EXPECT_EQ(timeToOpen(1), 600ms + 3s + 60ms);

    ASSERT_EQ(closePort(slot, 1), SUCCESS);
    // Port 1 was closed just now, but its off time does not hold up port 2.
    EXPECT_EQ(timeToOpen(2), 3s + 60ms);
}

TEST_F(BoxPort, SetsItsVoltageWithinBoundsAndForgetsItOnClosing)
{
    plug<sim::Headstage>(1);
    // Set on a closed port, the voltage is kept and applied by the next open.
    ASSERT_EQ(setVoltage(3.85), SUCCESS);
    EXPECT_EQ(port(1).supplyVolts(), 0);
    timeToOpen(1);
    EXPECT_NEAR(port(1).supplyVolts(), 3.85, 1e-4);

    // The order of the rows matters, since each starts from the voltage the one before left. A
    // refused value keeps code 695. The 0.04 V step from 5.0 to 4.96 needs no wait, while the
    // large steps take 200 ms. 1.2 V would need a code near 66000 and is capped at 65535. A
    // negative value is accepted and leaves the code alone, yet still waits.
    const struct
    {
        double volts;
        KR_ErrorCode result;
        int code;
        std::chrono::milliseconds wait;
    } steps[] = {
        {1.2, SUCCESS, 65535, 200ms},        {5.0, SUCCESS, 0, 200ms},
        {4.96, SUCCESS, 695, 0ms},           {1.19, PARAMETER_INVALID, 695, 0ms},
        {5.01, PARAMETER_INVALID, 695, 0ms}, {kNaN, PARAMETER_INVALID, 695, 0ms},
        {-1.5, SUCCESS, 695, 200ms},         {4.0, SUCCESS, 17391, 200ms},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.volts);
        EXPECT_EQ(clock.measure([&] { EXPECT_EQ(setVoltage(step.volts), step.result); }),
                  step.wait);
        EXPECT_EQ(box().board.supplyCode(0), step.code);
    }
    EXPECT_NEAR(driver().getPort(0).GetHeadstageVoltage(), 4.0, 1e-4);

    ASSERT_EQ(closePort(slot, 1), SUCCESS);
    // Closing discarded the 4.0 V, so this open is back at the default code.
    timeToOpen(1);
    EXPECT_EQ(box().board.supplyCode(0), 8695);
}

TEST_F(BoxPort, AFailedOpenLeavesTheHeadstageUnpowered)
{
    plug<sim::Headstage>(1);
    failEachCall([] { return openPort(slot, 1); }, [&] { EXPECT_EQ(port(1).supplyVolts(), 0); });
    // 0x30 is what an open port shows, so the sequence of failures ends with an open that worked.
    EXPECT_EQ(port(1).control(), 0x30U);
}

TEST_F(BoxPort, AFailedCloseStillCutsThePowerAndForgetsTheDecoder)
{
    plug<sim::Headstage>(1);
    // Puts the port in the state a close has to undo. The check for 0x30 comes before the decoder
    // is set: a decoder surviving from the previous round would show in the low bits.
    const auto openWithDecoder = [&] {
        timeToOpen(1);
        EXPECT_EQ(port(1).control(), 0x30U);
        driver().getPort(0).setPSBDecoder(PSBDecoderType::Kr2m);
        driver().setREC_NRESET(0, true);
    };

    openWithDecoder();
    // The check after a failure reopens the port, so the next close again has power and a decoder
    // to remove.
    failEachCall([] { return closePort(slot, 1); },
                 [&] {
                     EXPECT_EQ(port(1).supplyVolts(), 0);
                     openWithDecoder();
                 });
}

TEST_F(BoxPort, ControlRegisterFollowsDecoderResetAndDataMode)
{
    using enum PSBDecoderType;
    const struct
    {
        PSBDecoderType decoder;
        bool released;
        kr_datamode_t mode;
        // The low digit names the decoder and is zero while it is held in reset or is none. The
        // rest follows the data mode: 0x030 for electrode data or off, 0x120 for ADC data. Kr2m
        // with ADC data is therefore 0x120 + 6 = 0x126. Qel's digit also depends on the mode, 2
        // for ADC and 4 for electrode data.
        std::uint32_t control;
    } rows[] = {
        {KRM2c, false, DATAMODE_ELECTRODE, 0x030}, {KRM2c, true, DATAMODE_ELECTRODE, 0x03C},
        {KRM2b, true, DATAMODE_ELECTRODE, 0x03A},  {Kr2m, true, DATAMODE_ADC, 0x126},
        {Qel, true, DATAMODE_ADC, 0x122},          {Qel, true, DATAMODE_ELECTRODE, 0x034},
        {Kr1, true, DATAMODE_OFF, 0x032},          {none, true, DATAMODE_ELECTRODE, 0x030},
    };
    bscport& second = driver().getPort(1);
    for (const auto& row : rows) {
        second.setPSBDecoder(row.decoder);
        driver().setREC_NRESET(1, row.released);
        ASSERT_EQ(setDataMode(slot, 2, row.mode), SUCCESS);
        EXPECT_EQ(port(2).control(), row.control);
    }

    // The last row left the reset released. Choosing none costs no time, choosing a decoder 60 ms,
    // entering reset 60 ms and leaving it 120 ms.
    EXPECT_EQ(clock.measure([&] { second.setPSBDecoder(none); }), 0ms);
    EXPECT_EQ(clock.measure([&] { second.setPSBDecoder(Kr1); }), 60ms);
    EXPECT_EQ(clock.measure([&] { driver().setREC_NRESET(1, false); }), 60ms);
    EXPECT_EQ(clock.measure([&] { driver().setREC_NRESET(1, true); }), 120ms);

    EXPECT_EQ(resultOf([&] { second.setPSBDecoder(Vintaro); }), PARAMETER_INVALID);
    EXPECT_EQ(log.lastError(),
              "port_dorvak::setPSBDecoder: PSB Decoder not supported on this platform: Vintaro");
}

TEST_F(BoxPort, AFailedChangeOfDataModeLeavesTheOldMode)
{
    ASSERT_EQ(setDataMode(slot, 1, DATAMODE_ELECTRODE), SUCCESS);
    failEachCall([] { return setDataMode(slot, 1, DATAMODE_ADC); },
                 [&] { EXPECT_EQ(port(1).control(), 0x30U); });
    // The mode changes once a call goes through without a failure.
    EXPECT_EQ(port(1).control(), 0x120U);
}

TEST_F(BoxPort, CalibrationReachesTheWordOfItsDecoderDockAndChannel)
{
    using enum PSBDecoderType;
    // Address and word can be worked out. Types 0 and 1 store the negated value times 16384, so
    // 1.5 becomes -24576, which is 0xA000. Types 2 and 3 fill the top six bits of a word and types
    // 4 and 5 its low ten, so 17 beside 513 gives 0x4400 + 0x0201 = 0x4601. The neighbouring field
    // must survive a write, which is why the rows on one address build on each other and must keep
    // their order.
    const struct
    {
        PSBDecoderType decoder;
        int dock;
        int channel;
        std::uint32_t type;
        // Fractions of types 2 to 5 are cut off, 513.9 to 513. Large values are taken as 16-bit
        // patterns of negative numbers: 65504 is 0xFFE0, whose low six bits are 32.
        double value;
        // A channel takes four bytes. KRM2c channels are split into blocks of 384 with a base
        // address each: channel 900 is number 132 of the third block, hence offset 0x210.
        std::uint32_t address;
        std::uint32_t word;
        double readBack;
    } rows[] = {
        {Kr1, 1, 3, 0, 1.5, 0x7102'000C, 0xA000, 1.5},
        {Kr1, 1, 3, 1, 0.5, 0x7102'080C, 0xE000, 0.5},
        {Qel, 1, 3, 5, 513.9, 0x7102'180C, 0x0201, 513},
        {Qel, 1, 3, 3, 17, 0x7102'180C, 0x4601, 17},
        {Qel, 1, 3, 5, 1023, 0x7102'180C, 0x47FF, 1023},
        {Qel, 1, 3, 5, 65024, 0x7102'180C, 0x4600, 512},
        {Qel, 1, 3, 3, 65504, 0x7102'180C, 0x8200, 32},
        {Kr1, 1, 3, 2, 63.5, 0x7102'100C, 0xFC00, 63},
        {Kr1, 1, 3, 4, 65535, 0x7102'100C, 0xFFFF, 1023},
        {Kr1, 1, 3, 4, 0, 0x7102'100C, 0xFC00, 0},
        {Kr1, 1, 3, 0, -1.99993896484375, 0x7102'000C, 0x7FFF, -1.99993896484375},
        {Kr1, 1, 3, 1, 1.99993896484375, 0x7102'080C, 0x8001, 1.99993896484375},
        {Kr2m, 1, 383, 0, 1, 0x7103'05FC, 0xC000, 1},
        {Kr2m, 2, 0, 2, 9, 0x7104'1000, 0x2400, 9},
        {KRM2b, 1, 1, 4, 7, 0x7106'1004, 0x0007, 7},
        {KRM2b, 2, 1, 0, 1, 0x7107'0004, 0xC000, 1},
        {KRM2c, 1, 900, 0, 1, 0x7108'0210, 0xC000, 1},
        {KRM2c, 1, 1535, 0, 1, 0x7109'05FC, 0xC000, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(sim::hex(row.address));
        const ChannelAddress address{2, row.dock, row.channel};
        driver().getPort(1).setPSBDecoder(row.decoder);

        ASSERT_EQ(calibrate(address, row.type, row.value), SUCCESS);
        EXPECT_EQ(peek(row.address), row.word);
        EXPECT_EQ(driver().GetChannelCalibration(address, CalibrationType{row.type}), row.readBack);
    }
}

TEST_F(BoxPort, CalibrationWithoutARegisterWritesNothing)
{
    using enum PSBDecoderType;
    // Without a decoder the call succeeds and does nothing. Channel 512 is refused for Kr1 because
    // its offset, 0x800, is already the first word of type 1.
    const struct
    {
        PSBDecoderType decoder;
        ChannelAddress address;
        std::uint32_t type;
        KR_ErrorCode result;
    } rows[] = {
        {none, {1, 1, 0}, 0, SUCCESS},           {Kr1, {3, 1, 0}, 0, WRONG_PORT},
        {Kr1, {1, 1, 0}, 6, NOTSUPPORTED},       {Kr1, {1, 1, 512}, 0, WRONG_CHANNEL},
        {KRM2c, {1, 1, 1536}, 0, WRONG_CHANNEL}, {KRM2c, {1, 1, -1}, 0, WRONG_CHANNEL},
        {Kr2m, {1, 1, 0}, 1, NOTSUPPORTED},
    };
    for (const auto& row : rows) {
        driver().getPort(0).setPSBDecoder(row.decoder);
        // Recording starts after the decoder is set, so that nothing written by that step is
        // counted.
        const auto& writes = box().registers.recordWrites();
        EXPECT_EQ(calibrate(row.address, row.type, 1), row.result);
        EXPECT_THAT(writes, IsEmpty());
    }
    // Comes from the last row, where Kr2m refuses type 1 although Kr1 accepts it; a row added
    // after it would change this message.
    EXPECT_EQ(log.lastError(), "bs_dorvak_multiprobe::SetKRxChannelCalibration: "
                               "Channel calibration type 1 is not supported.");
}

TEST_F(BoxPort, CalibrationThatItsFieldCannotHoldIsRefusedAndWritesNothing)
{
    using enum PSBDecoderType;
    // Values just outside what a field takes. Types 0 and 1 need a value strictly between -2 and
    // 2. Six-bit fields take up to 63 or the patterns from 65504 to 65535, so 64, 65503 and 65536
    // fail. Ten-bit fields take up to 1023 or from 65024, so 1024 and 65023 fail.
    const struct
    {
        PSBDecoderType decoder;
        std::uint32_t type;
        double value;
        // The value as the error message must print it, with enough digits to tell
        // 2.0000000000000004 from 2.
        const char* shown;
    } rows[] = {
        {Kr1, 0, 2.0000000000000004, "2.0000000000000004"},
        {Kr1, 1, -2, "-2"},
        {Kr1, 0, 2, "2"},
        {Kr2m, 0, 3, "3"},
        {KRM2b, 0, -kInfinity, "-inf"},
        {KRM2c, 0, kNaN, "nan"},
        {Kr1, 2, 64, "64"},
        {Kr1, 3, -33, "-33"},
        {Kr1, 2, 65503, "65503"},
        {Kr1, 3, 65536, "65536"},
        {Qel, 4, 1024, "1024"},
        {Qel, 4, 65023, "65023"},
        {Qel, 5, kNaN, "nan"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        driver().getPort(0).setPSBDecoder(row.decoder);
        const auto& writes = box().registers.recordWrites();

        EXPECT_EQ(calibrate({1, 1, 7}, row.type, row.value), PARAMETER_INVALID);

        EXPECT_THAT(writes, IsEmpty());
        EXPECT_THAT(log.lastError(),
                    EndsWith("ChannelCalibration: Calibration value " + std::string{row.shown} +
                             " of type " + std::to_string(row.type) +
                             " does not fit the register of channel 7."));
    }
}

} // namespace
} // namespace Karvelonite::test

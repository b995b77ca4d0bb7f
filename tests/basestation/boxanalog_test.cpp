/*
 * Covers the analog side of an open box: ADC ranges and comparators, DAC voltages and probe
 * sniffers, and the wave player. Values go in through the API and are checked against registers,
 * simulated inputs and outputs, or what the API reads back. Several settings depend on each other:
 * the range scales the thresholds, the number of enabled DACs limits the sample rate, and a wave
 * has to be uploaded before it can be armed.
 */
#include "tests/basestation/openbox.h"

#include <limits>

namespace Karvelonite::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

class BoxAnalog : public OpenBox
{
protected:
    // Returns the low threshold first and the high one second.
    static std::pair<double, double> thresholds(int channel)
    {
        std::pair<double, double> volts;
        EXPECT_EQ(ADC_getComparatorThreshold(slot, channel, &volts.first, &volts.second), SUCCESS);
        return volts;
    }

    static double sampleRate() { return valueOf<double>(waveplayer_getSampleFrequency, slot); }

    // In the DAC's range of 5 V these are 0.625, 1.25, -1.25 and -5 V.
    static constexpr std::int16_t kWave[] = {4096, 8192, -8192, -32768};
};

TEST_F(BoxAnalog, ReadsVoltsInEachRange)
{
    // -20 V lies beyond every range, so channel 0 reads the lowest code in each of them.
    box().adc.setInput(0, -20);
    box().adc.setInput(11, 2);
    for (const auto& [range, fullScale] :
         {std::pair{ADC_RANGE_2_5V, 2.5}, std::pair{ADC_RANGE_5V, 5.0},
          std::pair{ADC_RANGE_10V, 10.0}}) {
        ASSERT_EQ(ADC_setVoltageRange(slot, range), SUCCESS);

        EXPECT_EQ(valueOf<ADCrange_t>(ADC_getVoltageRange, slot), range);
        // A code stands for a voltage half a step below it: (-32768 - 0.5) * fullScale / 32768.
        EXPECT_EQ(valueOf<double>(ADC_read, slot, 0), -fullScale - fullScale / 65536);
        EXPECT_NEAR(valueOf<double>(ADC_read, slot, 11), 2, fullScale / 65536);
        // Thresholds are held as codes relative to the range, so a change of range has to convert
        // them, or 2 V would become another voltage.
        EXPECT_NEAR(thresholds(4).second, 2, 1e-3) << "a threshold stays at its voltage";

        double step = 0;
        int bits = 0;
        ASSERT_EQ(ADC_getStreamConversionFactor(slot, &step, &bits), SUCCESS);
        EXPECT_EQ(step, fullScale / 32768);
        EXPECT_EQ(bits, 16);
    }
}

TEST_F(BoxAnalog, ThresholdsAreQuantisedLimitedAndOrdered)
{
    ASSERT_EQ(ADC_setComparatorThreshold(slot, 0, -6, kInfinity), SUCCESS);
    // The high threshold is in the upper half and the low one in the lower. Infinity is limited to
    // 0x7FFF and -6 V to 0x8000.
    EXPECT_EQ(peek(0x4002'0000), 0x7FFF'8000U);

    ASSERT_EQ(ADC_setComparatorThreshold(slot, 11, -1, -2), SUCCESS);
    // A high threshold below the low one is raised to it, so both become -1 V, code -6553 or
    // 0xE667.
    EXPECT_EQ(peek(0x4002'0068), 0xE667'E667U);
    EXPECT_THAT(log.warnings(),
                ElementsAre(EndsWith("Illegal setting for channel 11: Vlow:-1V > Vhigh:-2V")));

    // The defaults of 0.8 and 2 V, as their codes 5243 and 13107 give them back: 5242.5 * 5 /
    // 32768 and 13106.5 * 5 / 32768.
    EXPECT_THAT(thresholds(1), Pair(0.7999420166015625, 1.9998931884765625));
}

TEST_F(BoxAnalog, AComparatorIsReadModulo32)
{
    // 3 V is above the high threshold of 2 V, which sets bit 1. Channels 33 and -31 both come down
    // to 1, and 32 to 0.
    box().adc.setInput(1, 3);
    EXPECT_EQ(valueOf<std::uint32_t>(ADC_readComparators, slot), 2U);
    EXPECT_TRUE(valueOf<bool>(ADC_readComparator, slot, 33));
    EXPECT_TRUE(valueOf<bool>(ADC_readComparator, slot, -31));
    EXPECT_FALSE(valueOf<bool>(ADC_readComparator, slot, 32));
}

TEST_F(BoxAnalog, RefusalsChangeNothing)
{
    double volts = 0;
    const auto before = thresholds(3);
    const auto& writes = box().registers.recordWrites();
    // The calls run from top to bottom while the list is built, and only their results are
    // compared later. The counts 3 and 2^24 are refused by their value, whereas a negative count
    // has nothing to write and succeeds even without a buffer.
    const std::pair<KR_ErrorCode, KR_ErrorCode> outcomes[] = {
        {ADC_read(slot, 12, &volts), WRONG_ADCCHANNEL},
        {ADC_read(slot, -1, &volts), WRONG_ADCCHANNEL},
        {ADC_getComparatorThreshold(slot, 12, &volts, &volts), PARAMETER_INVALID},
        {ADC_setComparatorThreshold(slot, -1, 0, 1), PARAMETER_INVALID},
        {ADC_setComparatorThreshold(slot, 3, kNaN, 1), PARAMETER_INVALID},
        {ADC_setComparatorThreshold(slot, 3, 0, kNaN), PARAMETER_INVALID},
        {ADC_setVoltageRange(slot, ADCrange_t{3}), PARAMETER_INVALID},
        {DAC_enableOutput(slot, 12, true), WRONG_DACCHANNEL},
        {DAC_setVoltage(slot, -1, 0), WRONG_DACCHANNEL},
        {DAC_setVoltage(slot, 3, -5.01), PARAMETER_INVALID},
        {DAC_setVoltage(slot, 3, kNaN), PARAMETER_INVALID},
        {DAC_setDigitalLevels(slot, 3, 5.2, 0), PARAMETER_INVALID},
        {DAC_setDigitalLevels(slot, 3, 1, kNaN), PARAMETER_INVALID},
        {waveplayer_setSampleFrequency(slot, kNaN), PARAMETER_INVALID},
        {waveplayer_writeBuffer(slot, kWave, 3), PARAMETER_INVALID},
        {waveplayer_writeBuffer(slot, kWave, 16'777'216), PARAMETER_INVALID},
        {waveplayer_writeBuffer(slot, nullptr, 2), PARAMETER_INVALID},
        {waveplayer_writeBuffer(slot, nullptr, -4), SUCCESS},
    };
    for (const auto& outcome : outcomes)
        EXPECT_EQ(outcome.first, outcome.second) << "row " << &outcome - outcomes;

    EXPECT_THAT(writes, IsEmpty());
    EXPECT_EQ(thresholds(3), before);
    // Had any of the uploads above taken hold, there would be a wave to arm.
    EXPECT_EQ(waveplayer_arm(slot, true), NODATA);

    // Both apply what has been kept, and so would trip over a refused value.
    EXPECT_EQ(DAC_setProbeSniffer(slot, 3, 1, 1, 0, SOURCE_AP), SUCCESS);
    EXPECT_EQ(DAC_enableOutput(slot, 0, true), SUCCESS);
    EXPECT_DOUBLE_EQ(sampleRate(), 1e9 / 33330);
}

TEST_F(BoxAnalog, ARefusedConverterChannelIsNamedAsAnUnsignedNumber)
{
    double volts = 0;
    EXPECT_EQ(ADC_read(slot, -1, &volts), WRONG_ADCCHANNEL);
    // The channel is printed after conversion to 32 unsigned bits, where -1 becomes 2^32 - 1.
    EXPECT_EQ(log.lastError(), "bs_dorvak_multiprobe::ReadADCVoltage: ADC channel number out of "
                               "bound: value = 4294967295");
    EXPECT_EQ(DAC_setVoltage(slot, -1, 0), WRONG_DACCHANNEL);
    EXPECT_EQ(log.lastError(),
              "bs_dorvak_multiprobe::GetDACConfiguration: DACchannel 4294967295 out of bounds");
    EXPECT_EQ(DAC_enableOutput(slot, -2, true), WRONG_DACCHANNEL);
    EXPECT_EQ(log.lastError(), "DAC_enableOutput: DACchannel 4294967294 out of bounds");
}

TEST_F(BoxAnalog, DacCodesAreTruncatedAndSignExtended)
{
    // 1 V is 6553.6 steps and is cut towards zero in both directions, giving 6553 and -6553. 5 V
    // would be 32768 and is limited to 32767.
    for (const auto& [volts, code] : {std::pair{5.0, 32767}, std::pair{-5.0, -32768},
                                      std::pair{1.0, 6553}, std::pair{-1.0, -6553}}) {
        ASSERT_EQ(DAC_setVoltage(slot, 11, volts), SUCCESS);
        EXPECT_EQ(static_cast<std::int32_t>(peek(0x4004'002C)), code);
    }
}

TEST_F(BoxAnalog, ASnifferSelectsPortAndDockOrBand)
{
    const struct
    {
        int port;
        int dock;
        streamsource_t source;
        std::uint32_t selector;
    } rows[] = {
        {2, 1, SOURCE_LFP, 3}, {1, 2, SOURCE_AP, 1}, {2, 1, SOURCE_AP, 2}, {0, 1, SOURCE_AP, 0x80}};
    for (const auto& row : rows) {
        ASSERT_EQ(DAC_setProbeSniffer(slot, 2, row.port, row.dock, 301, row.source), SUCCESS);
        EXPECT_EQ(peek(0x4005'0008), row.selector);
    }
    EXPECT_EQ(peek(0x4005'0038), 301U);
    // Each DAC has two bits here, so DAC 2 uses bits 4 and 5. Setting a plain voltage clears them
    // and ends the sniffing.
    EXPECT_EQ(peek(0x4004'0094), 0b10'00'00U);

    ASSERT_EQ(DAC_setVoltage(slot, 2, 0), SUCCESS);
    EXPECT_EQ(peek(0x4004'0094), 0U);
}

TEST_F(BoxAnalog, TheRateIsKeptAsFarAsTheEnabledDacsAllow)
{
    for (const int dac : {0, 1, 11})
        ASSERT_EQ(DAC_enableOutput(slot, dac, true), SUCCESS);
    // 3125 steps of 10 ns and the 2080 ns that three DACs need add up to the 33330 ns below.
    EXPECT_EQ(peek(0x4004'009C), 3125U);
    EXPECT_EQ(box().dacs.samplePeriod(), 33330ns);

    // A rate below the minimum is raised to 1 Hz without a warning.
    ASSERT_EQ(waveplayer_setSampleFrequency(slot, -3), SUCCESS);
    EXPECT_EQ(sampleRate(), 1);
    EXPECT_THAT(log.warnings(), IsEmpty());

    // 625 kHz needs a period of 1600 ns, less than the 2080 ns for three DACs, so the rate drops
    // to 480769 Hz. The request is remembered and takes effect once a DAC is disabled.
    ASSERT_EQ(waveplayer_setSampleFrequency(slot, 625'000), SUCCESS);
    EXPECT_DOUBLE_EQ(sampleRate(), 1e9 / 2080);
    EXPECT_THAT(log.warnings(), ElementsAre(EndsWith("DAC rate 625000Hz out of bound. # active "
                                                     "channels 3, actual rate set to 480769")));

    ASSERT_EQ(DAC_enableOutput(slot, 11, false), SUCCESS);
    EXPECT_EQ(sampleRate(), 625'000);
    EXPECT_EQ(box().dacs.samplePeriod(), 1600ns);
}

TEST_F(BoxAnalog, EnablingADacAgainAfterAFailureCorrectsTheRate)
{
    failEachCall([] { return DAC_enableOutput(slot, 4, true); },
                 [&] {
                     // Enabling must set the rate again even if the failed call had already
                     // enabled the DAC. Disabling it afterwards gives the next round the same
                     // start.
                     EXPECT_EQ(DAC_enableOutput(slot, 4, true), SUCCESS);
                     EXPECT_EQ(box().dacs.samplePeriod(), 33330ns);
                     EXPECT_EQ(DAC_enableOutput(slot, 4, false), SUCCESS);
                 });
}

TEST_F(BoxAnalog, AWavePlaysOnItsTriggerOnceOrUntilArmedAgain)
{
    ASSERT_EQ(DAC_enableOutput(slot, 0, true), SUCCESS);
    ASSERT_EQ(waveplayer_setSampleFrequency(slot, 1000), SUCCESS);
    ASSERT_EQ(waveplayer_writeBuffer(slot, kWave, 4), SUCCESS);
    // Arming silences a wave that is still looping, and the trigger starts the new one. At 1000 Hz
    // a step of 1 ms is one sample, and six steps go two beyond the wave's four.
    const auto play = [&](bool singleShot) {
        EXPECT_EQ(waveplayer_arm(slot, singleShot), SUCCESS);
        EXPECT_FALSE(box().dacs.isPlaying());
        EXPECT_EQ(setSWTriggerEx(slot, SW_TRIGGER_2), SUCCESS);
        std::vector<double> volts;
        for (int sample = 0; sample < 6; ++sample, clock.advance(1ms))
            volts.push_back(box().dacs.volts(0));
        return volts;
    };

    EXPECT_THAT(play(false), ElementsAre(0.625, 1.25, -1.25, -5, 0.625, 1.25));
    // A single shot ends at 0 V, where the looping wave began again.
    EXPECT_THAT(play(true), ElementsAre(0.625, 1.25, -1.25, -5, 0, 0));
}

TEST_F(BoxAnalog, AReopenedBoxPlaysOnlyAWaveUploadedSince)
{
    ASSERT_EQ(waveplayer_writeBuffer(slot, kWave, 4), SUCCESS);
    ASSERT_EQ(closeBS(slot), SUCCESS);
    ASSERT_EQ(openBS(slot), SUCCESS);
    ASSERT_EQ(DAC_enableOutput(slot, 0, true), SUCCESS);

    EXPECT_EQ(waveplayer_arm(slot, true), NODATA);
    EXPECT_EQ(log.lastError(), "bs_dorvak_multiprobe::WavePlayer_Arm: No sample data available "
                               "to arm waveplayer. Use WavePlayer_WriteBuffer");
    ASSERT_EQ(setSWTriggerEx(slot, SW_TRIGGER_2), SUCCESS);
    EXPECT_FALSE(box().dacs.isPlaying());

    // Uploads the last two samples only, so the first voltage is -1.25 V and not the 0.625 V of
    // the old wave.
    ASSERT_EQ(waveplayer_writeBuffer(slot, kWave + 2, 2), SUCCESS);
    ASSERT_EQ(waveplayer_arm(slot, true), SUCCESS);
    ASSERT_EQ(setSWTriggerEx(slot, SW_TRIGGER_2), SUCCESS);
    EXPECT_EQ(box().dacs.volts(0), -1.25);
}

TEST_F(BoxAnalog, AHalfUploadedWaveCannotBeArmed)
{
    const std::vector<std::int16_t> longWave(2000);
    ASSERT_EQ(waveplayer_writeBuffer(slot, kWave, 4), SUCCESS);
    // Lets the long upload fail partway. The short wave from before must not be playable either,
    // since its samples may be partly overwritten.
    computer.faults.failAt(3);
    ASSERT_EQ(waveplayer_writeBuffer(slot, longWave.data(), 2000), IO_ERROR);

    EXPECT_EQ(waveplayer_arm(slot, true), NODATA);
}

} // namespace
} // namespace Karvelonite::test

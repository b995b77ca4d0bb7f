/*
 * Runs the noise and signal self-tests on simulated probes whose faults are set up beforehand,
 * then compares the result code, the console text and the log with exact expectations. Noise is
 * judged in two ways: by the fraction of channels outside a band, or by the median channel of a
 * base. The signal tests count and name bad electrodes by frequency and amplitude. Table rows
 * carry the probe kind and the expected texts, and the fixtures run the self-test against the
 * simulated probe. A fault has to be set before the run that should meet it, and many tests also
 * check that the probe is back in recording mode.
 */
#include "tests/probe/selftestrig.h"

namespace Karvelonite::test {
namespace {

using namespace kind;

// One probe kind with a number of flat channels and the outcome expected of it. The same row
// drives both the passing and the failing case.
struct NoiseRow : ProbeRow
{
    int flatChannels;
    // Text that follows "Channels failed: ", up to and including the verdict on the next line.
    const char* summary;
    // Null means that the probe passes: the run must return SUCCESS and leave the last error
    // empty.
    const char* failure = nullptr;
    double lfpCounts = 13.5;
};

using ChannelNoise = SelfTestTable<NoiseRow>;

TEST_P(ChannelNoise, ToleratesAFifthOfTheChannels)
{
    const ConsoleCapture console;
    // The flat channels start at channel 0, and every row has at least one, so the line about ch0
    // below is expected even where the probe passes.
    flatChannels() = numbers(0, row.flatChannels);
    // Second-generation rows have no gen1 object, and their summaries have no LFP part.
    if (gen1)
        gen1->lfpNoise = sim::Noise{row.lfpCounts};

    EXPECT_EQ(run(bistNoise), row.failure ? BIST_ERROR : SUCCESS);

    EXPECT_THAT(console.text(), HasSubstr("settled.\n" + std::string(60, '.') + "\n7. Acquire"));
    EXPECT_THAT(console.text(), HasSubstr("\nch0: noise AP 0uV out of bound [3.5:7.5]uV\n"));
    EXPECT_THAT(console.text(), HasSubstr(std::string{"\nChannels failed: "} + row.summary + "\n"));
    EXPECT_EQ(log.lastError(), row.failure ? row.kind.family + "::bist_Noise: " + row.failure : "");
    EXPECT_TRUE(isRecordingMode());
}

using SelfTestNoiseBounds = SelfTestRig;

// Replaces the noise of one band with a tone, because a tone gives a repeatable deviation. With
// 13.356 counts peak to peak, the deviation is 13.356 / 2.83, about 4.7 counts, which is reported
// as 3.49 uV and falls just below the bound of 3.5.
TEST_F(SelfTestNoiseBounds, AFirstGenerationChannelPassesUpToEachBound)
{
    using Band = std::variant<sim::Noise, sim::Sine> sim::Gen1Probe::*;
    // A tone has the same deviation in every channel: its peak-to-peak value over 2.83, and a
    // little more for the rounding to whole counts.
    const struct
    {
        // Points to the member of the simulated probe that the row replaces, so one loop serves
        // both bands.
        Band band;
        // Both counts are peak-to-peak values, one on each side of the same bound.
        double insideCounts;
        double outsideCounts;
        const char* outside;
    } rows[]{
        {&sim::Gen1Probe::apNoise, 13.559, 13.356, "noise AP 3.49333uV out of bound [3.5:7.5]uV"},
        {&sim::Gen1Probe::apNoise, 28.807, 29.096, "noise AP 7.52971uV out of bound [3.5:7.5]uV"},
        {&sim::Gen1Probe::lfpNoise, 19.388, 19.098, "noise LFP 4.9637uV out of bound [5:15]uV"},
        {&sim::Gen1Probe::lfpNoise, 57.631, 58.21, "noise LFP 15.126uV out of bound [5:15]uV"},
    };
    plugProbe(kr1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.outside);
        // Kept so that the next row starts with a healthy band. Without the restore at the end of
        // the loop, the bad AP tone would also fail the passing runs of the LFP rows.
        const auto healthy = gen1->*row.band;
        for (const auto& [counts, inside] :
             {std::pair{row.insideCounts, true}, std::pair{row.outsideCounts, false}}) {
            gen1->*row.band = sim::Sine{.hertz = 25, .peakToPeak = counts};
            const ConsoleCapture console;
            EXPECT_EQ(run(bistNoise), inside ? SUCCESS : BIST_ERROR);
            // All channels carry the same tone, so the last one must be reported too. This shows
            // that the check reaches channel 383.
            EXPECT_THAT(console.text(),
                        HasSubstr(inside ? "\nChannels failed: AP:0 (0%), LFP:0 (0%)\n"
                                         : std::string{"\nch383: "} + row.outside + "\n"));
        }
        gen1->*row.band = healthy;
    }
}

// The counts sit close to the limit of a fifth: 76 of 384 channels is 19.79% and passes, 77 is
// 20.05% and fails. The nhp1 row has 128 channels, where 26 make 20.31%. The nhp2 row has one flat
// channel but raises the LFP noise to 23 counts, so that LFP alone fails.
const NoiseRow kNoiseRows[]{
    {{kr1}, 76, "AP:76 (19.7917%), LFP:76 (19.7917%)\nProbe passed."},
    {{nhp1},
     26,
     "AP:26 (20.3125%), LFP:26 (20.3125%)\nProbe failed; APfraction > 0.2",
     "Probe failed; APfraction > 0.2"},
    {{nhp1Custom}, 1, "AP:1 (0.260417%), LFP:1 (0.260417%)\nProbe passed."},
    {{nhp2},
     1,
     "AP:1 (0.260417%), LFP:384 (100%)\nProbe failed; LFPfraction > 0.2",
     "Probe failed; LFPfraction > 0.2",
     23},
    {{uhd1},
     77,
     "AP:77 (20.0521%), LFP:77 (20.0521%)\nProbe failed; APfraction > 0.2",
     "Probe failed; APfraction > 0.2"},
    {{uhd2}, 1, "AP:1 (0.260417%), LFP:1 (0.260417%)\nProbe passed."},
    {{uhd3}, 1, "AP:1 (0.260417%), LFP:1 (0.260417%)\nProbe passed."},
    {{kr2mMs}, 76, "AP:76 (19.7917%)\nProbe passed."},
    {{kr2mSs}, 77, "AP:77 (20.0521%)\nProbe failed.", "Probe failed.; APfraction > 0.2"},
};
INSTANTIATE_TEST_SUITE_P(SelfTest, ChannelNoise, ValuesIn(kNoiseRows), PrintToStringParamName());

// A count is 3.03 uV. Rounding to whole counts adds a variance of 1/12.
using SelfTestMedianNoise = SelfTestRig;

TEST_F(SelfTestMedianNoise, A2bProbeIsJudgedByItsMedianChannel)
{
    // 150 flat channels are more than a fifth of 384 but fewer than half, so the median still
    // falls on a healthy channel.
    plugProbe(kr2m2bMs);
    flatChannels() = numbers(0, 150);
    EXPECT_EQ(run(bistNoise), SUCCESS);

    // sqrt(3.5 * 3.5 + 1/12) is 3.512 counts, and times 3.03 uV that gives 10.64 uV.
    lastBase().noiseCounts = 3.5;
    // The flat channels would pull the median down, so they are removed before the noise is
    // judged.
    flatChannels() = {};
    EXPECT_EQ(run(bistNoise), BIST_ERROR);
    EXPECT_THAT(log.lastError(), AllOf(StartsWith("kr2m_2b_probe::bist_Noise: bistNoise failed; "
                                                  "noise median = 10.6"),
                                       EndsWith(" uV (out of bounds!)")));
    EXPECT_TRUE(isRecordingMode());
}

// Each limit is tried from both sides. For 3.274 counts, sqrt(10.72 + 0.083) * 3.03 is 9.96 uV and
// passes, while 3.3072 counts give 10.06 uV and fail. The verdicts hold only the first digits,
// without rounding.
TEST_F(SelfTestMedianNoise, A2bMedianMayReachTenMicrovoltsButMustExceedSix)
{
    const struct
    {
        double counts;
        KR_ErrorCode result;
        const char* verdict;
    } rows[]{
        {3.274, SUCCESS, "bistNoise successful; noise median = 9.9"},
        {3.3072, BIST_ERROR, "bistNoise failed; noise median = 10.0"},
        {1.9708, SUCCESS, "bistNoise successful; noise median = 6.0"},
        {1.9508, BIST_ERROR, "bistNoise failed; noise median = 5.9"},
    };
    plugProbe(kr2m2bMs);
    // The success line is read from level 5, so the log has to let that level through.
    log.setLevel(5);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.counts);
        lastBase().noiseCounts = row.counts;
        // Otherwise a line left by an earlier row could satisfy the search.
        log.clear();
        EXPECT_EQ(run(bistNoise), row.result);
        EXPECT_THAT(log.lines(row.result == SUCCESS ? 5 : 1),
                    Contains(HasSubstr(std::string{"kr2m_2b_probe::bist_Noise: "} + row.verdict)));
    }
}

TEST_F(SelfTestMedianNoise, AHealthy2cProbePasses)
{
    plugProbe(kr2m2c);
    EXPECT_EQ(run(bistNoise), SUCCESS);
}

TEST_F(SelfTestMedianNoise, EachBadBaseOfA2cProbeIsNamed)
{
    plugProbe(kr2m2c);
    // One base is too quiet (1.8 counts, about 5.5 uV) and one too noisy (3.5 counts, about 10.6
    // uV). The exact list below also proves that the healthy bases are not named.
    gen2->asic(0).noiseCounts = 1.8;
    gen2->asic(2).noiseCounts = 3.5;

    EXPECT_EQ(run(bistNoise), BIST_ERROR);
    EXPECT_THAT(
        log.errors(),
        ElementsAre(StartsWith("kr2m_2c_probe::bist_Noise: Base 0: FAIL (noise median = 5.5"),
                    StartsWith("kr2m_2c_probe::bist_Noise: Base 2: FAIL (noise median = 10.6")));
}

struct SilenceRow : ProbeRow
{
    KR_ErrorCode (*selfTest)(int, int, int);
};

using SilentProbe = SelfTestTable<SilenceRow>;

TEST_P(SilentProbe, TimesOutAndLeavesTheTestMode)
{
    const ConsoleCapture console;
    cutDataLines();
    EXPECT_EQ(run(row.selfTest), TIMEOUT);
    // Exactly one error is allowed, so a timeout must not be followed by a verdict on noise or
    // signal.
    EXPECT_THAT(log.errors(), ElementsAre(EndsWith("Timeout waiting for packets from the probe")));
    EXPECT_TRUE(isRecordingMode());
}

const SilenceRow kSilenceRows[]{
    {{nhp2}, bistNoise},
    {{kr2m2bSs}, bistNoise},
    {{kr2m2c}, bistNoise},
    {{uhd3}, bistSignal},
};
INSTANTIATE_TEST_SUITE_P(SelfTest, SilentProbe, ValuesIn(kSilenceRows), PrintToStringParamName());

class SelfTestSignal : public SelfTestRig
{
protected:
    /// The lines about single electrodes.
    std::vector<std::string> verdictsOf(KR_ErrorCode expected)
    {
        // Lines about single electrodes are logged at level 3. The level is set and the log
        // cleared before each run, so a test may call this twice.
        log.setLevel(3);
        log.clear();
        EXPECT_EQ(run(bistSignal), expected);
        EXPECT_TRUE(isRecordingMode());
        std::vector<std::string> lines = log.lines(3);
        // Drops what other code logs at the same level, so that the size of the result is the
        // number of complaints.
        std::erase_if(lines,
                      [](const auto& line) { return line.find("::bist_Signal") == line.npos; });
        return lines;
    }

    ConsoleCapture console;
};

TEST_F(SelfTestSignal, Kr1NamesTheDeadElectrodesOfEveryBank)
{
    plugProbe(kr1);
    // With 384 channels to a bank, these lie in banks 0, 1 and 2: 5, 384 + 316 and 768 + 190. So
    // few dead electrodes are named but do not fail the probe.
    gen1->deadElectrodes = {5, 700, 958};

    EXPECT_THAT(verdictsOf(SUCCESS),
                ElementsAre("kr1_probe::bist_Signal: electrode 5 frequency (nanHz) out of bound.",
                            HasSubstr("electrode 700 frequency"),
                            HasSubstr("electrode 958 frequency")));
    EXPECT_THAT(console.text(), HasSubstr("bank 1(API function 'selectElectrode')\n"
                                          "12.Wait for 10 seconds.\n....................\n"
                                          "13.Acquire a set of data(0.1sec).\n"));
}

TEST_F(SelfTestSignal, Kr1FailsWithMoreThanATenthOfItsElectrodesDead)
{
    plugProbe(kr1);
    gen1->deadElectrodes = numbers(800, 97);

    EXPECT_THAT(verdictsOf(BIST_ERROR), SizeIs(97));
    EXPECT_EQ(log.lastError(),
              "kr1_probe::bist_Signal: Probe failed: less than 90% good electrodes");
}

TEST_F(SelfTestSignal, AmplitudeIsPeakToPeakAlsoBelowZero)
{
    plugProbe(uhd3);
    // The wave runs from -500 to -200 and never crosses zero, so only its peak-to-peak value can
    // pass. The 38 flat channels are 9.9% of 384, just within the tenth that may be bad.
    gen1->oscillator = {.hertz = 1225, .peakToPeak = 300, .offset = -350};
    flatChannels() = numbers(0, 38);
    EXPECT_THAT(verdictsOf(SUCCESS), SizeIs(38));
    EXPECT_EQ(gen1->asic.adc(31).compP, 16);

    // Still wholly below zero, from -264 to -136, but now too small. Electrode 383 is not among
    // the flat ones, so its amplitude is what fails.
    gen1->oscillator = {.hertz = 1225, .peakToPeak = 128, .offset = -200};
    EXPECT_THAT(verdictsOf(BIST_ERROR),
                Contains("uhd3_probe::bist_Signal: electrode 383 amplitude (3) out of bound."));
}

TEST_F(SelfTestSignal, AnOscillatorOffItsFrequencyFails)
{
    plugProbe(uhd3);
    // 100 Hz above the 1225 Hz that passes in the test before, which makes every electrode fail on
    // frequency.
    gen1->oscillator.hertz = 1325;
    EXPECT_THAT(verdictsOf(BIST_ERROR), AllOf(SizeIs(384), Each(HasSubstr(" frequency (13"))));
}

} // namespace
} // namespace Karvelonite::test

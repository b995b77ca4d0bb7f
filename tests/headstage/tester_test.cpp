/*
 * Docks a simulated tester board where a probe would sit and runs the HSTest calls against it on
 * each platform. A good board must pass; table rows then set one value or break one line, run the
 * matching check and compare the last error. Each row gets a fresh board from dockTester(), so
 * faults do not add up. The last tests cover a measurement that runs too long, a tester docked
 * after a failed search and a headstage without a tester interface.
 */
#include "sim/headstage/singledock.h"
#include "sim/headstage/tester.h"
#include "tests/support/rig.h"

namespace Karvelonite::test {
namespace {

using Board = sim::HeadstageTester;
using Check = KR_ErrorCode (*)(int, int);

constexpr Check kEveryCheck[]{HSTestVDDA1V2, HSTestVDDA1V8,    HSTestVDDD1V2,   HSTestVDDD1V8,
                              HSTestI2C,     HSTestMCLK,       HSTestPCLK,      HSTestPSB,
                              HSTestNRST,    HSTestREC_NRESET, HSTestOscillator};

class Tester : public EveryPlatform
{
protected:
    /// Each call gives a board without faults.
    Board& dockTester() { return headstage.dock(std::make_shared<Board>()); }

    sim::SingleDockHeadstage& headstage = plug<sim::SingleDockHeadstage>(1);
};

INSTANTIATE_TEST_SUITE_P(On, Tester, ValuesIn(kPlatforms), PrintToStringParamName());

TEST_P(Tester, AGoodHeadstagePassesEveryTest)
{
    dockTester();
    // The measured values are logged at level 3, and the lines compared below come from there.
    log.setLevel(3);

    for (const Check check : kEveryCheck)
        EXPECT_EQ(check(slot, 1), SUCCESS) << log.lastError();

    // HSTestREC_NRESET expects both levels of the line, and recording must be held in reset again
    // afterwards.
    EXPECT_FALSE(headstage.recordingReleased());
    // The maximum of 921mV lies above the 918mV limit tested below and still passes, so the limit
    // does not apply to the highest single reading.
    EXPECT_THAT(
        log.lines(3),
        IsSupersetOf(
            {"kr1_HStester::test_VDDD1V8: HSTestVDDD1V8 -> min: 881mV, avg:901mV, max:921mV",
             "kr1_HStester::test_MCLK: MCLK_L: 1200mV, MCK_H:550mV",
             "kr1_HStester::test_Oscillator: min: 594mV, avg:600mV, max:606mV, freq:1000Hz"}));
}

TEST_P(Tester, AValuePassesAtItsLimitAndFailsBeyond)
{
    // The supply limits lie 2 percent around half the nominal voltage: 600mV gives 588 to 612, and
    // 900mV gives 882 to 918. Far lower values, such as 299mV, are reported as grounded instead of
    // below tolerance. For MCLK the level called high is the lower voltage, 350 to 750mV against
    // 1000 to 1400mV.
    const struct
    {
        Check check;
        int Board::* value;
        int limit;
        int beyond;
        const char* message;
    } rows[]{
        // clang-format off
        {HSTestVDDA1V2, &Board::vdda1V2, 588, 587, "at least 1 VDDA 1.2V pin is below tolerance limit 588mV (587mV)"},
        {HSTestVDDD1V2, &Board::vddd1V2, 612, 613, "at least 1 VDDD 1.2V pin is above its tolerance limit 612mV (613mV)"},
        {HSTestVDDD1V2, &Board::vddd1V2, 588, 299, "at least 1 VDDD 1.2V pin is grounded (299mV)"},
        {HSTestVDDA1V8, &Board::vdda1V8, 882, 881, "at least 1 VDDA 1.8V pin is below tolerance limit 882mV (881mV)"},
        {HSTestVDDD1V8, &Board::vddd1V8, 918, 919, "at least 1 VDDD 1.8V pin is above its tolerance limit 918mV (919mV)"},
        {HSTestVDDA1V8, &Board::vdda1V8, 882, 599, "at least 1 VDDA 1.8V pin is grounded (599mV)"},
        {HSTestMCLK, &Board::mclkHigh, 750, 751, "MCLK_H=751mV > 750mV"},
        {HSTestMCLK, &Board::mclkHigh, 350, 349, "MCLK_H=349mV < 350mV"},
        {HSTestMCLK, &Board::mclkLow, 1400, 1401, "MCLK_L=1401mV > 1400mV"},
        {HSTestMCLK, &Board::mclkLow, 1000, 999, "MCLK_L=999mV < 1000mV"},
        {HSTestOscillator, &Board::oscillatorSwing, 20, 21, "Vpp(cal_signal)=21mV > 20mV"},
        {HSTestOscillator, &Board::oscillatorSwing, 5, 4, "Vpp(cal_signal)=4mV < 5mV"},
        {HSTestOscillator, &Board::oscillatorHertz, 2500, 2501, "freq(cal_signal)=2501Hz > 2500Hz"},
        {HSTestOscillator, &Board::oscillatorHertz, 400, 399, "freq(cal_signal)=399Hz < 400Hz"},
        {HSTestOscillator, &Board::stoppedOscillatorSwing, 5, 6, "V(cal_signal)=6 > 5mV -> Is OSC_PDOWN_N pin floating?"},
        // clang-format on
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        Board& board = dockTester();
        board.*row.value = row.limit;
        EXPECT_EQ(row.check(slot, 1), SUCCESS);
        // Same board, one step further: the second run must measure again and not reuse the
        // passing result.
        board.*row.value = row.beyond;
        EXPECT_EQ(row.check(slot, 1), BIST_ERROR);
        EXPECT_THAT(log.lastError(), EndsWith(row.message));
    }
}

TEST_P(Tester, ABrokenLineIsNamed)
{
    // In the masks for HSTestPSB bit 7 is Sync. Of two shorted lines one is named: 0x0C joins bits
    // 2 and 3 and gives bit 2, while 0xC0 joins bit 6 to Sync and gives Sync. Lambdas without
    // captures convert to the plain function pointer.
    const struct
    {
        Check check;
        void (*damage)(Board&);
        const char* message;
    } rows[]{
        // clang-format off
        {HSTestI2C, [](Board& b) { b.echoBitsStuckLow = 0x80; }, "test_I2C: test register value 128 expected, but 0 read."},
        {HSTestNRST, [](Board& b) { b.nrstStuckLow = true; }, "test_NRST: HSTestNRST Failed: NRST signal asserted."},
        {HSTestREC_NRESET, [](Board& b) { b.recordingResetStuckAt = false; }, ": HSTestREC_NRESET Failed: REC_NRESET signal 1 expected."},
        {HSTestREC_NRESET, [](Board& b) { b.recordingResetStuckAt = true; }, ": REC_NRESET signal 0 expected."},
        {HSTestPSB, [](Board& b) { b.linesStuckLow = 0x80; }, "test_PSB: HSTestPSB Failed on Sync (stuck low or floating)"},
        {HSTestPSB, [](Board& b) { b.linesStuckHigh = 0x80; }, "test_PSB: HSTestPSB Failed on Sync (stuck high or floating)"},
        {HSTestPSB, [](Board& b) { b.linesStuckLow = 0x40; }, "test_PSB: Failed on bit 6 (stuck low or floating)"},
        {HSTestPSB, [](Board& b) { b.linesStuckHigh = 0x01; }, "test_PSB: Failed on bit 0 (stuck high or floating)"},
        {HSTestPSB, [](Board& b) { b.linesShorted = 0x0C; }, "test_PSB: Failed on bit 2."},
        {HSTestPSB, [](Board& b) { b.linesShorted = 0xC0; }, "test_PSB: Failed on Sync (stuck high or floating)"},
        {HSTestPCLK, [](Board& b) { b.psbClockBroken = true; }, "test_PCLK: no lock present on deserializer"},
        // clang-format on
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        row.damage(dockTester());
        EXPECT_EQ(row.check(slot, 1), BIST_ERROR);
        EXPECT_THAT(log.lastError(), EndsWith(row.message));
    }
}

TEST_P(Tester, AMeasurementThatOverrunsTimesOutAndIsWaitedForByTheNext)
{
    Board& board = dockTester();
    board.measuringTime = 15s;
    EXPECT_EQ(HSTestVDDA1V2(slot, 1), TIMEOUT);

    // The board may still be busy with the measurement that was given up, so this check has to
    // wait for that one before its own.
    board.measuringTime = 150ms;
    EXPECT_EQ(HSTestVDDA1V8(slot, 1), SUCCESS);
}

TEST_P(Tester, IsFoundWhenItIsDockedLater)
{
    headstage.dock(std::make_shared<sim::Probe>());
    int major = 0;
    int minor = 0;
    // Asking for the version without a tester logs no error, whereas a check that needs one does.
    EXPECT_EQ(HST_GetVersion(slot, 1, &major, &minor), NO_HST);
    EXPECT_THAT(log.errors(), IsEmpty());
    EXPECT_EQ(HSTestI2C(slot, 1), NO_HST);
    EXPECT_EQ(log.lastError(), "GetHST: No headstage tester detected.");

    // The port is not closed in between, so the earlier NO_HST must not be remembered.
    dockTester();
    EXPECT_EQ(HST_GetVersion(slot, 1, &major, &minor), SUCCESS);
    EXPECT_EQ(major, Board::kMajorVersion);
    EXPECT_EQ(minor, Board::kMinorVersion);
}

TEST_P(Tester, FitsNoOtherHeadstage)
{
    // A tester is docked, so the refusal comes from the headstage's product number, burned here
    // before the first call.
    headstage.burnLayout1({"KRNH_HS_01"});
    dockTester();

    EXPECT_EQ(HST_GetVersion(slot, 1, nullptr, nullptr), NO_HST);
    EXPECT_THAT(log.errors(), IsEmpty());
    EXPECT_EQ(HSTestI2C(slot, 1), NO_HST);
    EXPECT_EQ(log.lastError(), "GetHST: Only KR1 headstage supports tester interface");
}

} // namespace
} // namespace Karvelonite::test

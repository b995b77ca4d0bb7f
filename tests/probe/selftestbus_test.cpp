/*
 * Checks the bus pattern self-test, its continuous variant and the parallel capture helper against
 * simulated probes. A bad channel or cut data lines must give the right error, and the port's
 * control value must be the same afterwards as before. The continuous check runs on a second
 * thread and shares a PatternCheck with the test, which watches its progress and tells it to stop.
 */
#include "api/walk.h"
#include "probe/selftest/capture.h"
#include "tests/probe/selftestrig.h"

#include <future>
#include <thread>

namespace Karvelonite::test {
namespace {

using namespace kind;

struct BusRow : ProbeRow
{
    int lastChannel; ///< of those that are checked
    // Alternating bits as the error message prints them, for the odd-numbered lastChannel. The
    // value differs in width between probe kinds.
    const char* oddPattern;
    // Whether the self-test leaves the probe closed, even though SetUp opened it.
    bool closesProbe = true;
};

class BusPattern : public SelfTestTable<BusRow>
{
protected:
    // The control value is read once the probe is open, as the state that each self-test has to
    // restore.
    void SetUp() override
    {
        ASSERT_EQ(run(openProbe), SUCCESS);
        m_recordingControl = port(1).control();
    }

    void expectPortAsItWas()
    {
        EXPECT_EQ(port(1).control(), m_recordingControl);
        EXPECT_EQ(valueOf<kr_datamode_t>(getDataMode, slot, 1), DATAMODE_ELECTRODE);
    }

private:
    std::uint32_t m_recordingControl = 0;
};

TEST_P(BusPattern, PassesIntactAndNamesABadChannel)
{
    EXPECT_EQ(run(bistPSB), SUCCESS);
    EXPECT_EQ(probeAt(slot, 1, 1).isOpen(), !row.closesProbe);
    expectPortAsItWas();

    // The second run starts without reopening, so for most rows it also shows that the self-test
    // works on a closed probe. A flat channel reads 0, which cannot match the odd pattern.
    flatChannels() = {row.lastChannel};
    EXPECT_EQ(run(bistPSB), BIST_ERROR);
    EXPECT_EQ(log.lastError(), row.kind.family + "::bist_PSB: bistPSB failed: ADC channel " +
                                   std::to_string(row.lastChannel) + " read 0, expected " +
                                   row.oddPattern);
    EXPECT_EQ(probeAt(slot, 1, 1).isOpen(), !row.closesProbe);
    EXPECT_FALSE(device().stream.isRunning());
    expectPortAsItWas();
}

// Of a 2C probe, three bases go on sending.
TEST_P(BusPattern, SilenceTimesOut)
{
    cutDataLines();
    // The timeout may come neither before 5 s nor as late as 7 s.
    EXPECT_THAT(clock.measure([] { EXPECT_EQ(run(bistPSB), TIMEOUT); }), AllOf(Ge(5s), Lt(7s)));
    EXPECT_EQ(log.lastError(),
              row.kind.family + "::bist_PSB: Timeout waiting for packets from the probe");
    expectPortAsItWas();
}

const BusRow kBusRows[]{
    {{kr1}, 31, "0x2aa"},        {{nhp1}, 31, "0x2aa"},
    {{nhp1Custom}, 31, "0x2aa"}, {{nhp2}, 31, "0x2aa"},
    {{uhd1}, 31, "0x2aa"},       {{uhd2}, 31, "0x2aa"},
    {{uhd3}, 31, "0x2aa"},       {{kr2mSs}, 23, "0x2aaa"},
    {{kr2m2bMs}, 23, "0xaaa"},   {{kr2m2c}, 383, "0xaaa", false},
};
INSTANTIATE_TEST_SUITE_P(SelfTest, BusPattern, ValuesIn(kBusRows), PrintToStringParamName());

class ContinuousCheck : public SelfTestTable<ProbeRow>
{
protected:
    /// Lets the check run until it ends by itself or `isEnough`, and returns its result.
    template <typename Condition>
    KR_ErrorCode watch(PatternCheck& check, Condition isEnough)
    {
        probe& target = probeAt(slot, 1, 1);
        target.open();
        // Read after opening and before the worker starts, so the comparison at the end covers
        // only what the check changes.
        const std::uint32_t control = port(1).control();
        auto worker = std::async(std::launch::async, [&] {
            return resultOf([&] { target.PSBPatternCheckWorker(check); });
        });
        // The worker is what moves the clock.
        while (!check.done && !device().stream.isRunning())
            std::this_thread::yield();
        // Taken once the stream runs, so the time given to `isEnough` leaves out the preparation.
        // If the worker ends before that, `done` keeps both loops from waiting forever.
        const sim::Time start = sim::now();
        while (!check.done && !isEnough(sim::now() - start))
            std::this_thread::yield();
        // Has to come before `get`, which waits for the worker to return.
        check.run = false;

        const KR_ErrorCode result = worker.get();
        EXPECT_TRUE(check.done);
        EXPECT_EQ(port(1).control(), control);
        return result;
    }
};

TEST_P(ContinuousCheck, CountsBadPacketsUntilItIsStopped)
{
    PatternCheck intact;
    EXPECT_EQ(watch(intact, [](sim::Time time) { return time > 50ms; }), SUCCESS);
    EXPECT_EQ(intact.errors, 0u);

    flatChannels() = {382};
    PatternCheck broken;
    // Bad packets are counted but do not end the check, so the result is still SUCCESS. The 60 s
    // limit ends the wait if the errors never come, and the count below then fails the test.
    EXPECT_EQ(watch(broken, [&](sim::Time time) { return broken.errors > 100 || time > 60s; }),
              SUCCESS);
    EXPECT_GT(broken.errors, 100u);
}

TEST_P(ContinuousCheck, SilenceEndsIt)
{
    cutDataLines();
    PatternCheck check;
    // The 60 s are only a fallback: TIMEOUT has to come from the check itself.
    EXPECT_EQ(watch(check, [](sim::Time time) { return time > 60s; }), TIMEOUT);
}

const ProbeRow kContinuousRows[]{{kr1}, {kr2m2bSs}, {kr2m2c}};
INSTANTIATE_TEST_SUITE_P(SelfTest, ContinuousCheck, ValuesIn(kContinuousRows),
                         PrintToStringParamName());

using SelfTestThreads = SelfTestRig;

TEST_F(SelfTestThreads, AFailedTriggerDismissesThem)
{
    plugProbe(kr2m2c);
    ASSERT_EQ(run(openProbe), SUCCESS);
    probe& target = probeAt(slot, 1, 1);

    // Set after the probe is open, so that the fault meets the trigger and not the opening. The
    // call must then return an error without capturing from any source.
    computer.faults.failAt(1);
    const auto capture = [](streamsource_t) { ADD_FAILURE() << "captured without a trigger"; };
    EXPECT_NE(resultOf([&] { selftest::triggerAndCaptureInParallel(target, 4, capture); }),
              SUCCESS);
}

} // namespace
} // namespace Karvelonite::test

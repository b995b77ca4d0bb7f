/*
 * Runs the library's self-tests on simulated probes, sound or with a planted fault, and checks the
 * returned code and, for most faults, the exact text logged. The table fixtures plug the probe
 * that their row names before the body starts, so a body only plants faults and calls run(). Rows
 * derived from ProbeRow add what differs between kinds, such as a register, the chains or part of
 * the message.
 */
#include "tests/probe/selftestrig.h"

namespace Karvelonite::test {
namespace {

using namespace kind;

using Heartbeat = SelfTestTable<ProbeRow>;

TEST_P(Heartbeat, MustBeat)
{
    EXPECT_EQ(run(bistHB), SUCCESS);

    gen1->heartbeatPeriod = 0s;
    // The failing run must take exactly 2 s of the rig's clock, so neither an early verdict nor a
    // longer wait passes.
    EXPECT_EQ(clock.measure([] { EXPECT_EQ(run(bistHB), BIST_ERROR); }), 2s);
    EXPECT_EQ(log.lastError(),
              row.kind.family +
                  "::bist_HeartBeat: bistHB estimated frequency out of bound: 0.251256");
}

// The body dereferences gen1, so only first-generation kinds may stand here.
const ProbeRow kHeartbeatRows[]{{kr1}, {nhp1}, {nhp2}, {uhd1}, {uhd2}, {uhd3}};
INSTANTIATE_TEST_SUITE_P(SelfTest, Heartbeat, ValuesIn(kHeartbeatRows), PrintToStringParamName());

struct ReadBackRow : ProbeRow
{
    std::uint8_t scratchRegister;
};

using RegisterReadBack = SelfTestTable<ReadBackRow>;

TEST_P(RegisterReadBack, RestoresTheRegisterOrFindsItStuck)
{
    ASSERT_EQ(run(openProbe), SUCCESS);
    // This value must survive the good run. It is also what the stuck register still holds below,
    // where the self-test expects 0xff.
    asic().poke(row.scratchRegister, 0x5A);
    EXPECT_EQ(run(bistI2CMM), SUCCESS);
    EXPECT_EQ(asic().peek(row.scratchRegister), 0x5A);

    asic().stuckRegister = row.scratchRegister;
    EXPECT_EQ(run(bistI2CMM), READBACK_ERROR);
    EXPECT_EQ(log.lastError(),
              row.kind.family + "::bist_I2CMM: readback, expected 0xff, but 0x5a found.");
}

const ReadBackRow kReadBackRows[]{
    {{kr1}, 0x10},  {{nhp1}, 0x10}, {{nhp2}, 0x10},   {{uhd1}, 0x10},
    {{uhd2}, 0x10}, {{uhd3}, 0x0F}, {{kr2mMs}, 0x13}, {{kr2m2bSs}, 29},
};
INSTANTIATE_TEST_SUITE_P(SelfTest, RegisterReadBack, ValuesIn(kReadBackRows),
                         PrintToStringParamName());

struct ChainRow : ProbeRow
{
    std::vector<int> chains;
    const char* model = "";
    const char* cause = ": ERROR_SR_CHAIN [27]";
};

using ChainUpload = SelfTestTable<ChainRow>;

TEST_P(ChainUpload, PassesTimeAndAgainAndNamesEachBrokenChain)
{
    EXPECT_EQ(run(bistSR), SUCCESS);
    EXPECT_EQ(run(bistSR), SUCCESS);
    EXPECT_THAT(log.errors(), IsEmpty());

    for (const int chain : row.chains) {
        // The field holds one chain number, so each round replaces the last fault instead of
        // adding to it.
        if (gen1)
            gen1->asic.brokenChain = chain;
        else
            lastBase().brokenChain = chain;
        EXPECT_EQ(run(bistSR), ERROR_SR_CHAIN);
        // For kr2m2bMs and chain 4 this is "kr2m_2b_probe_ms::bist_SRChain: Unknown error while
        // uploading SRChain 4: ERROR_SR_CHAIN [27]".
        EXPECT_EQ(log.lastError(), row.kind.family + row.model +
                                       "::bist_SRChain: Unknown error while uploading SRChain " +
                                       std::to_string(chain) + row.cause);
    }
}

const ChainRow kChainRows[]{
    {{kr1}, {1, 2, 3}},
    {{nhp1}, {2, 3}},
    {{nhp2}, {1, 2, 3}},
    {{uhd1}, {2, 3}},
    {{uhd2}, {2, 3}},
    {{uhd3}, {2, 3}},
    {{kr2mMs}, {1, 2, 3, 4, 5, 6}, "_ms", ""},
    {{kr2mSs}, {1, 5, 6}, "_ss", ""},
    {{kr2m2bMs}, {1, 2, 3, 4, 5, 6}, "_ms"},
    {{kr2m2bSs}, {1, 5, 6}, "_ss"},
    {{kr2m2c}, {1, 5, 6}},
};
INSTANTIATE_TEST_SUITE_P(SelfTest, ChainUpload, ValuesIn(kChainRows), PrintToStringParamName());

using SelfTestChains = SelfTestRig;

TEST_F(SelfTestChains, Kr1ImageClosesTheSwitchesAroundTheTip)
{
    plugProbe(kr1);
    ASSERT_EQ(run(bistSR), SUCCESS);

    // Cells 288 to 679 of the chain.
    const std::vector<bool>& switches = gen1->asic.shank().switches;
    // The first open switch is at 390 and 390 are closed in all, so the closed ones are exactly
    // the first 390.
    EXPECT_EQ(std::ranges::find(switches, false) - switches.begin(), 390);
    EXPECT_EQ(std::ranges::count(switches, true), 390);
}

TEST_F(SelfTestChains, A2cBaseThatAlwaysReportsAMatchFails)
{
    plugProbe(kr2m2c);
    gen2->asic(2).comparatorStuck = true;

    EXPECT_EQ(run(bistSR), ERROR_SR_CHAIN);
    // ElementsAre fixes the number and the order of the lines: the cause comes first, then the
    // summary, and no other chain may add an error.
    EXPECT_THAT(log.errors(),
                ElementsAre(EndsWith("SRChain 1 read-back failed (status SR_OUT set; base 2)"),
                            EndsWith("uploading SRChain 1: ERROR_SR_CHAIN [27]")));
}

struct RefusalRow : ProbeRow
{
    // The signature is the one that run() takes, so a row can list self-tests directly.
    std::vector<KR_ErrorCode (*)(int, int, int)> missing;
};

using MissingTests = SelfTestTable<RefusalRow>;

TEST_P(MissingTests, AreRefused)
{
    for (const auto selfTest : row.missing)
        EXPECT_EQ(run(selfTest), NOTSUPPORTED);
}

const RefusalRow kRefusalRows[]{
    {{nhp2}, {bistSignal}},
    {{kr2mMs}, {bistHB, bistSignal}},
    {{kr2m2c}, {bistHB, bistSignal, bistI2CMM}},
};
INSTANTIATE_TEST_SUITE_P(SelfTest, MissingTests, ValuesIn(kRefusalRows), PrintToStringParamName());

} // namespace
} // namespace Karvelonite::test

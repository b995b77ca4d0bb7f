/*
 * Follows first-generation probe drivers from openProbe() through init() to closeProbe() by what
 * reaches the simulated ASIC, the supply, the reset line and the log. The Gen1Wire tests run for
 * each kind in kGen1Kinds and state the differences between kinds with is(). The Gen1BringUp tests
 * plug in one kind at a time and cover driver choice, mode bits, retries and failed openings. The
 * last test streams from emulated ports with nothing plugged in.
 */
#include "api/walk.h"
#include "tests/probe/gen1rig.h"

namespace Karvelonite::test {
namespace {

using enum sim::Gen1Probe::Type;
using Writes = std::vector<std::pair<int, int>>;

// Registers of the ASIC; a pair in Writes is a register and the value written to it.
constexpr int kOpMode = 0;
constexpr int kRecMode = 1;
constexpr int kCalMode = 2;

class Gen1Wire : public EveryGen1Kind
{
protected:
    // Taking the record empties it, so each comparison covers what was written since the last one.
    // The fixture has already opened the probe, so the first take holds the writes of the opening.
    Writes takeWrites() { return std::exchange(asic().controlWrites, {}); }
    std::vector<int> takeUploads() { return std::exchange(asic().uploads, {}); }
};

INSTANTIATE_TEST_SUITE_P(Of, Gen1Wire, ValuesIn(kGen1Kinds), PrintToStringParamName());

TEST_P(Gen1Wire, OpenInitAndCloseWriteTheirRegisters)
{
    EXPECT_EQ(takeWrites(),
              (Writes{{kRecMode, is(uhd3) ? 0 : 0x80}, {kRecMode, 0xD0}, {kOpMode, 0x40}}));
    EXPECT_EQ(port(kPort).decoder(), is(nhp1) ? sim::Decoder::qel : sim::Decoder::kr1);

    // Bit 0 is set behind the driver's back and must survive init(): 0x10 becomes 0x11 and 0xD0
    // becomes 0xD1.
    asic().poke(kRecMode, 0x01);
    ASSERT_EQ(call(init), SUCCESS);
    Writes expected{{2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {9, 0}, {0, 0x40}, {1, 0x11}};
    if (!is(uhd3))
        expected.insert(expected.end(), {{kRecMode, 0x11}, {kRecMode, 0xD1}});
    EXPECT_EQ(takeWrites(), expected);

    ASSERT_EQ(call(closeProbe), SUCCESS);
    EXPECT_EQ(takeWrites(), is(kr1) ? (Writes{{kOpMode, 0x80}}) : Writes{});
}

TEST_P(Gen1Wire, OnlyTheBaseChainsAreReadBack)
{
    const bool flushed = is(nhp2Medium) || is(nhp2Long) || is(uhd2);
    // Parentheses give that many copies of chain 1; braces would give a list of two numbers. The
    // flushed kinds upload this chain twice.
    const std::vector<int> shank(flushed ? 2 : kind.hasBanks, 1);
    const auto afterShank = [&](std::vector<int> chains) {
        chains.insert(chains.begin(), shank.begin(), shank.end());
        return chains;
    };

    // Chain 1 is broken, yet the call succeeds, since the check covers chains 2 and 3. Checking
    // sends each of these twice, hence 2, 2, 3, 3 instead of the 2, 3 of an unchecked write.
    asic().brokenChain = 1;
    ASSERT_EQ(call(writeProbeConfiguration, true), SUCCESS);
    EXPECT_EQ(takeUploads(), afterShank({2, 2, 3, 3}));

    asic().brokenChain = 2;
    EXPECT_EQ(call(writeProbeConfiguration, false), SUCCESS);
    EXPECT_EQ(takeUploads(), afterShank({2, 3}));
    // The broken chain ends the upload, so chain 3 is not sent.
    EXPECT_EQ(call(writeProbeConfiguration, true), ERROR_SR_CHAIN);
    EXPECT_EQ(takeUploads(), afterShank({2, 2}));
    EXPECT_EQ(log.lastError(),
              std::string{kind.logName} +
                  "::writeSRChain: SRChain 2 readback failed (status SR_OUT not set)");
}

TEST_P(Gen1Wire, OnlyKr1BringsItsOwnSupplyAroundTheStart)
{
    ASSERT_EQ(call(closeProbe), SUCCESS);
    // What the port was set to stays, unless the probe asks for its headstage's own.
    portAt(slot, kPort).SetHeadstageVoltage(3.85);
    // The steps looked for below are logged at level 5.
    log.setLevel(5);
    log.clear();

    ASSERT_EQ(call(openProbe), SUCCESS);

    EXPECT_NEAR(port(kPort).supplyVolts(), is(kr1) ? 4.15 : 3.85, 0.005);
    const auto has = [](const std::string& line, std::string_view text) {
        return line.find(text) != std::string::npos;
    };
    std::vector<std::string> steps;
    // The text for the answer leaves out the first letter of Probe, so that either case matches.
    for (const std::string& line : log.lines(5)) {
        if (has(line, "Port2 enable HS LDO (4.15V)"))
            steps.emplace_back("supply");
        else if (has(line, "robe detected on I2C bus (port 2, dock 1)."))
            steps.emplace_back("answered");
        else if (has(line, "Probe mmap[OP_MODE] set (OPMODE_REC)"))
            steps.emplace_back("recording");
    }
    using Steps = std::vector<std::string>;
    // Kr1 sets its supply before it looks for the probe and again once recording mode is on.
    const Steps expected = is(kr1)    ? Steps{"supply", "answered", "recording", "supply"}
                           : is(uhd3) ? Steps{"answered"}
                                      : Steps{"answered", "recording"};
    EXPECT_EQ(steps, expected);
}

TEST_P(Gen1Wire, OpeningHoldsTheProbesInResetBriefly)
{
    // The port waits this long after each change of its control register, and the box as long
    // once more after a release.
    constexpr auto kPortSettling = 60ms;
    constexpr auto kBoxRecovery = 60ms;
    ASSERT_EQ(call(closeProbe), SUCCESS);
    // Asked for after closing, so that the edges compared are those of the opening.
    const auto& edges = board().recordResetLine();

    ASSERT_EQ(call(openProbe), SUCCESS);

    const sim::Time opened = sim::now();
    std::vector<bool> levels;
    for (const auto& edge : edges)
        levels.push_back(edge.released);
    if (is(uhd3)) {
        EXPECT_THAT(levels, IsEmpty());
    } else {
        ASSERT_THAT(levels, ElementsAre(false, true));
        // Besides the settling times, the opening waits 20ms before the release and 60ms after it:
        // 80ms in reset, then 180ms until openProbe() returns.
        EXPECT_EQ(edges[1].at - edges[0].at, kPortSettling + 20ms);
        EXPECT_EQ(opened - edges[1].at, kPortSettling + kBoxRecovery + 60ms);
    }
    EXPECT_TRUE(board().recordingReleased());
}

class Gen1BringUp : public Gen1Rig
{};

TEST_F(Gen1BringUp, ProductNumberChoosesTheDriver)
{
    const std::pair<const char*, std::vector<const char*>> rows[]{
        {"kr1_probe",
         {"PRB_7_2_5265_1", "PRB_7_3_5265_", "KR7575", "KR7572", "KR7578", "KR7570", "KR7955"}},
        {"nhp2_probe_KR7535", {"KR7535"}},
        {"nhp2_probe_KR7537", {"KR7537"}},
        {"nhp2_probe_KR7595", {"KR7595"}},
        {"nhp2_probe_KR7597", {"KR7597"}},
        {"nhp2_probe_KR7593", {"KR7593"}},
        {"nhp2_probe_KR7599", {"KR7599"}},
        {"uhd1_probe", {"KR7755"}},
        {"uhd2_probe", {"KR7775"}},
        {"uhd3_probe", {"KR7735", "KR7737", "KR7733", "KR7739"}},
    };
    for (const auto& [driver, products] : rows) {
        for (const std::string product : products) {
            // The simulated probe is a kr1 in each round, so the identity burned over it alone
            // decides the driver.
            plugProbe(kr1);
            board().burnProbeIdentity({product, 1});
            EXPECT_EQ(textOf(getProbeDriverID, slot, kPort, 1),
                      std::string{"class Karvelonite::"} + driver);
            if (std::string_view{driver}.starts_with("nhp2")) {
                // The four KR759x probes reach bank 11, and the two KR753x ones do not.
                const bool isLong = product.starts_with("KR759");
                EXPECT_EQ(call(selectElectrode, 0, 0, 11), isLong ? SUCCESS : WRONG_BANK);
            }
        }
    }
}

TEST_F(Gen1BringUp, ModeCallsKeepTheBitsThatAreNotTheirs)
{
    openNew(kr1);
    // The low four bits of 0x9F belong to neither call and must stay. setCALMODE() replaces bits 5
    // to 7, so 0x9F becomes 0x5F, and setTestSignal() changes bit 4, so 0x5F becomes 0x4F.
    asic().poke(kCalMode, 0x9F);
    asic().controlWrites.clear();

    ASSERT_EQ(call(setCALMODE, TESTINPUT_CH_CAL), SUCCESS);
    ASSERT_EQ(call(setTestSignal, false), SUCCESS);
    for (const auto mode : {TESTINPUT_BIT5, TESTINPUT_NONE, TESTINPUT_PIX_CAL})
        ASSERT_EQ(call(setCALMODE, mode), SUCCESS);
    ASSERT_EQ(call(setTestSignal, true), SUCCESS);
    for (const auto mode : {OPMODE_CALIBRATION, OPMODE_DIGITAL_TEST, OPMODE_RECORDING})
        ASSERT_EQ(call(setOPMODE, mode), SUCCESS);

    EXPECT_EQ(asic().controlWrites, (Writes{{2, 0x5F},
                                            {2, 0x4F},
                                            {2, 0x2F},
                                            {2, 0x0F},
                                            {2, 0x8F},
                                            {2, 0x9F},
                                            {0, 0x60},
                                            {0, 0x50},
                                            {0, 0x40}}));
}

TEST_F(Gen1BringUp, ModeWritesAreRepeatedButNotForEver)
{
    constexpr int kTriesOfTheLink = 5;
    plugProbe(kr1);
    // Opening tries the mode write ten times and the link sends each try five times, so 50 missed
    // messages use up the attempts. With 45 missed the tenth try arrives, after nine warnings.
    asic().messagesMissedLeavingReset = 10 * kTriesOfTheLink;
    EXPECT_EQ(call(openProbe), TIMEOUT);

    log.clear();
    asic().messagesMissedLeavingReset = 9 * kTriesOfTheLink;
    EXPECT_EQ(call(openProbe), SUCCESS);
    EXPECT_THAT(log.warnings(),
                Contains("kr1_probe::OnOpen: Probe mmap[OP_MODE] failed, retry.").Times(9));
    EXPECT_EQ(asic().mode(), sim::Gen1Asic::Mode::recording);
}

TEST_F(Gen1BringUp, Kr1ClosesThoughItHasStoppedAnswering)
{
    openNew(kr1);
    // Closing a kr1 writes 0x80 to register 0. With its address gone from the bus nothing
    // acknowledges that, and closing must succeed all the same.
    hardware().chips().detach(0xE0);
    EXPECT_EQ(call(closeProbe), SUCCESS);
    EXPECT_EQ(call(openProbe), NO_PROBE);
    EXPECT_EQ(log.lastError(), "kr1_probe::OnOpen: no probe detected on I2C bus (port 2, dock 1).");
}

TEST_F(Gen1BringUp, Uhd3DrivesTheLed)
{
    openNew(uhd3);
    ASSERT_EQ(call(closeProbe), SUCCESS);
    EXPECT_FALSE(board().ledOn());
    ASSERT_EQ(call(openProbe), SUCCESS);
    EXPECT_TRUE(board().ledOn());
}

TEST_F(Gen1BringUp, Uhd3ThatFailsToOpenIsUnboundAgain)
{
    openNew(uhd3);
    ASSERT_EQ(call(closeProbe), SUCCESS);
    // The ASIC goes on recording, but its bus no longer answers.
    hardware().chips().detach(0xE0);
    EXPECT_EQ(call(openProbe), NO_PROBE);
    EXPECT_EQ(log.lastError(),
              "uhd3_probe::OnOpen: No probe detected on I2C bus (port 2, dock 1).");

    // The driver is still there, but its queues are gone: a binding that was left behind would
    // deliver into them.
    const auto source = probeAt(slot, kPort, 1).TryGetStreamSourceID(SOURCE_AP);
    ASSERT_TRUE(source);
    record(20ms);
    kr_sourcestats delivered{};
    ASSERT_EQ(dbg_sourcestats_read(slot, *source, &delivered), SUCCESS);
    // Packets must have come in, or a binding left behind would have had nothing to deliver.
    EXPECT_GT(delivered.packets, 500U);

    // A binding that was left behind would now deliver into the driver that this destroys.
    openNew(kr1);
    record(20ms);
    int records = 0;
    ASSERT_EQ(call(getElectrodeDataFifoState, &records, nullptr), SUCCESS);
    // More than 25 shows that the new driver's queue is fed; 50 is the most that one recording of
    // 20ms may leave in it.
    EXPECT_THAT(records, AllOf(Gt(25), Le(50)));
}

class Gen1Emulation : public EveryPlatform
{};

INSTANTIATE_TEST_SUITE_P(On, Gen1Emulation, ValuesIn(kPlatforms), PrintToStringParamName());

TEST_P(Gen1Emulation, StreamsWithNothingPluggedIn)
{
    ASSERT_EQ(openBS(slot), SUCCESS);
    // The mode is set before openProbe(), which would otherwise look for a probe in an empty port.
    portAt(slot, 1).setEmulationMode(PortEmulationMode::KR1_0);
    portAt(slot, 2).setEmulationMode(PortEmulationMode::NHP);
    for (const int number : {1, 2}) {
        ASSERT_EQ(openProbe(slot, number, 1), SUCCESS);
        ASSERT_EQ(init(slot, number, 1), SUCCESS);
    }
    EXPECT_EQ(textOf(getProbeDriverID, slot, 1, 1), "class Karvelonite::kr1_probe");
    EXPECT_EQ(textOf(getProbeDriverID, slot, 2, 1), "nhp1_probe");

    record(20ms);
    for (const int number : {1, 2}) {
        int records = 0;
        ASSERT_EQ(getElectrodeDataFifoState(slot, number, 1, &records, nullptr), SUCCESS);
        EXPECT_GT(records, 25);
    }
}

} // namespace
} // namespace Karvelonite::test

/*
 * Defines what the register, shift-register and pattern self-tests check on the second-generation
 * probes. The test methods are thin: they pick the settings that suit their probe, and shared
 * helpers open it and do the work. testChains() uploads test images to the chains of one ASIC
 * after another. patternOfKr2m() and patternOfBases() describe how to make a probe send a known
 * pattern and which words to expect, and the bus tests run from that description.
 */
#include "probe/gen2/kr2m2bprobe.h"
#include "probe/gen2/kr2m2cprobe.h"
#include "probe/gen2/kr2mprobe.h"
#include "probe/selftest/bustests.h"
#include "probe/selftest/controltests.h"

namespace Karvelonite {

using namespace gen2;
using namespace selftest;

namespace {

constexpr int kADCCount = 24;

void testScratchRegister(gen2probe& target, const Origin& origin)
{
    target.open();
    testReadBack(target.device(), target.family().chainPort.SR_LENGTH1, origin);
}

template <typename Chain>
Chain alternatingBits()
{
    Chain chain;
    // Neighbouring bits differ, so an image that slips by one place does not read back equal.
    for (int index = 0; index < chain.size(); index += 2)
        chain.set(index, true);
    return chain;
}

ShankChain oneTipSwitch()
{
    // The tip has bits 643 and 644; with only this one set, no electrode is connected.
    constexpr int kEvenSideTipBit = 644;
    ShankChain chain;
    chain.set(kEvenSideTipBit, true);
    return chain;
}

struct ChainTest
{
    int shankCount;
    // A function rather than an image: a chain owns a vector, which the constexpr kr2mChainTest()
    // could not return.
    ShankChain (*shankImage)() = oneTipSwitch;
    ChainCheck check = ChainCheck::readBack;
    ChainReport report = ChainReport::withCause;
    /// The number that every upload gives its chain in its own lines, if not the true one.
    std::optional<int> uploadNumber = {};
};

void testChains(gen2probe& target, const ChainTest& test, const Origin& origin)
{
    target.open();
    const ShankChain shankImage = test.shankImage();
    const auto baseImage = alternatingBits<BaseChain>();
    for (int asic = 0; asic < target.family().asicCount; ++asic) {
        const auto testOne = [&](int number, const SRChainBase& image) {
            const auto upload = [&] {
                target.writeSRChain(asic, target.family().chainPort.registerOf(number), image,
                                    test.uploadNumber.value_or(number), test.check);
            };
            // For shank 3 of the four-shank 2B probe, the number is 4 and the register 0x1B - 3 =
            // 0x18, while the upload is given the number 1. testChain() still gets 4, the true
            // one.
            testChain(number, upload, test.report, origin);
        };
        for (int shank = 0; shank < test.shankCount; ++shank)
            testOne(kFirstShankChain + shank, shankImage);
        // With one shank the numbers 2 to 4 are passed over, since the base chains keep 5 and 6.
        testOne(kEvenBaseChain, baseImage);
        testOne(kOddBaseChain, baseImage);
    }
}

constexpr ChainTest kr2mChainTest(int shankCount)
{
    return {.shankCount = shankCount,
            .shankImage = alternatingBits<ShankChain>,
            .report = ChainReport::numberOnly};
}

PatternSource patternOfKr2m(kr2m_probe& target)
{
    // Runs later, from enterTestMode(), which has opened the probe by then.
    const auto prepare = [&target] {
        constexpr std::uint8_t kPatternRecMode = 0xD0;
        constexpr std::uint8_t kLastCleared = 0x07;
        target.device().write(REC_MODE, kPatternRecMode);
        for (std::uint8_t reg = CAL_MOD; reg <= kLastCleared; ++reg)
            target.device().write(reg, 0);
    };
    // The first word is for even columns, the second for odd ones. They are complements in 14
    // bits: 0x1555 ^ 0x2AAA = 0x3FFF.
    return {target, prepare, {0x1555, 0x2AAA}};
}

/// For the 2B and 2C probes.
PatternSource patternOfBases(gen2probe& target)
{
    const auto prepare = [&target] {
        constexpr std::uint8_t kPatternRecMode = 0xC9;
        target.writeRegisterAllBases(REC_MODE, kPatternRecMode);
        target.clearTestRegisters();
    };
    return {target, prepare, {0x555, 0xAAA}, target.family().asicCount};
}

} // namespace

void kr2m_probe::bist_I2CMM()
{
    testScratchRegister(*this, here());
}

void kr2m_2b_probe::bist_I2CMM()
{
    testScratchRegister(*this, here());
}

void kr2m_probe_ms::bist_SRChain()
{
    testChains(*this, kr2mChainTest(kMostShanks), here());
}

void kr2m_probe_ss::bist_SRChain()
{
    testChains(*this, kr2mChainTest(1), here());
}

void kr2m_2b_probe_ms::bist_SRChain()
{
    testChains(*this, {.shankCount = kMostShanks, .uploadNumber = kFirstShankChain}, here());
}

void kr2m_2b_probe_ss::bist_SRChain()
{
    testChains(*this, {.shankCount = 1}, here());
}

void kr2m_2c_probe::bist_SRChain()
{
    testChains(*this, {.shankCount = 1, .check = ChainCheck::strict}, here());
}

void kr2m_probe::bist_PSB()
{
    // Of the eight rows only the last is compared with the pattern, so the seven before it may
    // hold anything.
    constexpr ADCModeTest kTest{.adcCount = kADCCount, .packets = 8, .pulsesResetLine = true};
    testBusInADCMode(patternOfKr2m(*this), kTest, here());
}

void kr2m_2b_probe::bist_PSB()
{
    constexpr ADCModeTest kTest{
        .adcCount = kADCCount, .packets = 1, .pulsesResetLine = false, .listsSamples = true};
    testBusInADCMode(patternOfBases(*this), kTest, here());
}

void kr2m_2c_probe::bist_PSB()
{
    testBusUnscaled(patternOfBases(*this), here());
}

void kr2m_2b_probe::PSBPatternCheckWorker(PatternCheck& check)
{
    countPatternErrors(patternOfBases(*this), check, here());
}

void kr2m_2c_probe::PSBPatternCheckWorker(PatternCheck& check)
{
    countPatternErrors(patternOfBases(*this), check, here());
}

} // namespace Karvelonite

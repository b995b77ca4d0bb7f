/*
 * Runs the self-tests of heartbeat, register access, shift registers, bus and channel noise. The
 * heartbeat is measured right here; the other tests pass registers, images or packet counts to the
 * shared selftest functions. The bus test and the pattern check prepare the probe through the same
 * patternSource().
 */
#include "device/bscport.h"
#include "probe/gen1/kr1probe.h"
#include "probe/gen1/nhp2probe.h"
#include "probe/gen1/uhd3probe.h"
#include "probe/selftest/bustests.h"
#include "probe/selftest/capture.h"
#include "probe/selftest/channelnoise.h"
#include "probe/selftest/controltests.h"

namespace Karvelonite {

using namespace gen1;
using namespace selftest;

void gen1probe::bist_HeartBeat()
{
    constexpr std::uint32_t kHeartbeat = bit(15);
    constexpr int kLooks = 200;
    constexpr auto kLookInterval = 10ms;
    constexpr double kLooksPerSecond = 1s / kLookInterval;
    constexpr double kLowestHertz = 0.5;
    constexpr double kHighestHertz = 100;

    open();
    // Summed up, a square wave is a triangle that is as high as half a period is long.
    std::array<int, kLooks> sums{};
    int sum = 0;
    for (int& sumSoFar : sums) {
        sum += GetPort().readPSB() & kHeartbeat ? 1 : -1;
        sumSoFar = sum;
        sleep_ms(kLookInterval);
    }
    // At 1 Hz each level lasts 50 looks, so the sums span 50 and the estimate is 100 / (2 * 50) =
    // 1. A signal that never changes spans 199, which gives about 0.25 Hz and fails. Neighbouring
    // sums differ by one, so the span is never zero.
    const auto [lowest, highest] = std::ranges::minmax(sums);
    const double hertz = kLooksPerSecond / (2 * (highest - lowest));

    const Origin log = origin("bist_HeartBeat");
    log.trace("bistHB estimated frequency (0.5< F <100): ", hertz);
    if (hertz <= kLowestHertz || hertz >= kHighestHertz)
        log.fail(BIST_ERROR, "bistHB estimated frequency out of bound: ", hertz);
}

void gen1probe::bist_I2CMM()
{
    open();
    testReadBack(device(), m_model.TEST_REG, origin("bist_I2CMM"));
}

void gen1probe::bist_SRChain()
{
    open();
    const auto test = [this](Chain chain, ConstBytes image) {
        const auto upload = [&] { writeSRChain(chain, image, true); };
        testChain(chain.number, upload, ChainReport::withCause, origin("bist_SRChain"));
    };
    // A probe whose shankTestImage() returns nothing skips chain 1. The image lives until this
    // statement ends, and so outlasts the upload that refers to its bytes.
    if (const std::optional<BitVector> image = shankTestImage())
        test(SR_CHAIN1, image->bytes());
    test(SR_CHAIN2, m_base.evenChain().bytes());
    test(SR_CHAIN3, m_base.oddChain().bytes());
}

/// The 49 bytes around the tip are set.
std::optional<BitVector> kr1_probe::shankTestImage() const
{
    constexpr int kFirstSet = 36 * 8;
    constexpr int kSetCount = 49 * 8;
    // A fresh chain leaves the probe's own selection untouched. Bits 288 to 679 of 968 get set;
    // the tip bits, 483 and 484, lie in byte 60, the middle one of 121.
    BitVector image = ShankChain{model().electrodeCount}.image();
    for (int index = kFirstSet; index < kFirstSet + kSetCount; ++index)
        image.setBit(index, true);
    return image;
}

std::optional<BitVector> nhp2_probe::shankTestImage() const
{
    return ShankChain{model().electrodeCount}.image();
}

PatternSource gen1probe::patternSource()
{
    const auto prepare = [this] {
        device().write(REC_MODE, kRecordingRuns);
        clearTestRegisters();
    };
    // The two words are complements in ten bits, 0101010101 and 1010101010, so between them each
    // bit is both set and clear. The source refers to this probe and must not outlive it.
    return {*this, prepare, {0x155, 0x2AA}};
}

void gen1probe::bist_PSB()
{
    constexpr int kDiscardedPackets = 8;
    // A model that asks for 8 packets, as that of kr1_probe does, gets 16 in total.
    const ADCModeTest test{.adcCount = KR1BaseConfig::kADCCount,
                           .packets = kDiscardedPackets + m_model.busTestPackets,
                           .pulsesResetLine = true};
    testBusInADCMode(patternSource(), test, origin("bist_PSB"));
}

void kr1_probe::PSBPatternCheckWorker(PatternCheck& check)
{
    countPatternErrors(patternSource(), check, here());
}

void gen1probe::bist_Noise()
{
    open();
    testChannelNoise(*this, m_model.channelCount, Bands::apAndLfp, origin("bist_Noise"));
}

void uhd3_probe::bist_Noise()
{
    open();
    printLine("0. Set default ADC calibration parameters and initialise");
    setDefaultADCCalibration();
    gen1probe::bist_Noise();
}

} // namespace Karvelonite

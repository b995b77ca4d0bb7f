/*
 * Judges second-generation probes by the noise they record. The kr2m probe leaves the whole test
 * to testChannelNoise(). The 2B and 2C probes are set to record their own noise, left to settle,
 * captured in bulk and reduced to one median in microvolts per ASIC; the 2C probe captures its
 * bases in parallel. Their verdicts are given only after measureFromDefaults() has returned.
 */
#include "probe/gen2/kr2m2bprobe.h"
#include "probe/gen2/kr2m2cprobe.h"
#include "probe/gen2/kr2mprobe.h"
#include "probe/selftest/capture.h"
#include "probe/selftest/channelnoise.h"
#include "probe/selftest/statistics.h"

namespace Karvelonite {

using namespace gen2;
using namespace selftest;

namespace {

// With 384 channels this is 34,560,000 samples, about 69 MB, for one ASIC.
constexpr std::size_t kCapturedSamples = std::size_t{90'000} * kAsicChannels;

/// Puts the ASICs of a 2B or 2C probe in the mode in which they record only their own noise.
void settleOnOwnNoise(gen2probe& target, const Origin& origin)
{
    constexpr std::uint8_t kTest = bit(3);
    constexpr std::uint8_t kNoiseRegister = 0x05;
    constexpr std::uint8_t kNoiseSetting = 6;
    constexpr auto kSettling = 30s;

    target.writeRegisterAllBases(OP_MODE, opmode::kRecord | kTest);
    target.writeRegisterAllBases(kNoiseRegister, kNoiseSetting);
    origin.trace("Sleeping 30 seconds to let probe channels settle");
    sleep_ms(kSettling);
}

double medianMicrovolts(std::span<const std::int16_t> samples)
{
    constexpr int kSegments = 10;
    constexpr int kSegmentLength = 6000;
    constexpr double kVoltsPerCount = 0.000302734375;
    constexpr double kAmplifierGain = 100;
    constexpr double kMicrovolt = 1e-6;
    // The statistic is in volts, and dividing by 1e-6 gives microvolts: 0.000008 V becomes 8.
    return ComputeNoiseStatistic(kSegments, kSegmentLength, kVoltsPerCount, kAmplifierGain,
                                 kAsicChannels, samples) /
           kMicrovolt;
}

bool isHealthy(double microvolts)
{
    constexpr double kTooQuiet = 6;
    constexpr double kLoudest = 10;
    // The lower limit itself fails and the upper one passes: 6.0 is refused, 10.0 is accepted. A
    // NaN is refused too, as comparisons with it are false.
    return microvolts > kTooQuiet && microvolts <= kLoudest;
}

} // namespace

void kr2m_probe::bist_Noise()
{
    open();
    testChannelNoise(*this, kAsicChannels, Bands::apOnly, here());
}

void kr2m_2b_probe::bist_Noise()
{
    const Origin log = here();
    open();
    double noise = 0;
    measureFromDefaults(*this, [&] {
        settleOnOwnNoise(*this, log);
        std::vector<std::int16_t> samples(kCapturedSamples);
        startAcquisition(*this);
        captureRows(*this, SOURCE_AP, samples, kAsicChannels, log);
        // Ends the acquisition before the statistic is computed.
        GetBasestation().RestartStream();
        noise = medianMicrovolts(samples);
    });

    if (!isHealthy(noise))
        log.fail(BIST_ERROR, "bistNoise failed; noise median = ", noise, " uV (out of bounds!)");
    log.trace("bistNoise successful; noise median = ", noise, " uV");
}

void kr2m_2c_probe::CaptureNoiseSamples(streamsource_t base, std::span<std::int16_t> samples)
{
    captureRows(*this, base, samples, kAsicChannels, here());
}

void kr2m_2c_probe::bist_Noise()
{
    const Origin log = here();
    const int baseCount = family().asicCount;
    open();
    std::vector<double> noise;
    measureFromDefaults(*this, [&] {
        settleOnOwnNoise(*this, log);
        std::vector<std::vector<std::int16_t>> captures(baseCount);
        // The buffers get their full size before the trigger, and each base fills only its own, so
        // the parallel captures share no samples.
        for (auto& samples : captures)
            samples.resize(kCapturedSamples);
        GetBasestation().RestartStream();
        triggerAndCaptureInParallel(*this, baseCount, [&](streamsource_t base) {
            CaptureNoiseSamples(base, captures[base]);
        });
        // Keeps the order of the bases, which the report below relies on when it indexes the
        // medians by base.
        for (const auto& samples : captures)
            noise.push_back(medianMicrovolts(samples));
    });

    // Every base is reported before the throw, so one failing base does not hide the state of the
    // others.
    for (int base = 0; base < baseCount; ++base) {
        if (isHealthy(noise[base]))
            log.trace("Base ", base, ": PASS (noise median = ", noise[base], " uV)");
        else
            log.error("Base ", base, ": FAIL (noise median = ", noise[base], " uV)");
    }
    if (!std::ranges::all_of(noise, isHealthy))
        throw kr_exception{BIST_ERROR};
}

} // namespace Karvelonite

/*
 * Records the noise on the calibration input in one or two bands and compares each channel's
 * standard deviation with the bounds of the band. The set-up and the recording run inside
 * measureFromDefaults; the verdict is then reached from the running statistics alone. Each
 * BandNoise counts down its own packets, and captureUntil goes on until all bands are complete.
 */
#include "probe/selftest/channelnoise.h"

#include "core/numeric.h"
#include "probe/selftest/capture.h"
#include "probe/selftest/statistics.h"

#include <algorithm>

namespace Karvelonite::selftest {
namespace {

// These three lie alike on the first-generation and the kr2m ASIC.
namespace reg {
// connectCalibrationInput prints these addresses and the values below as literal text, so a change
// here has to be made there too.
constexpr std::uint8_t OP_MODE = 0x00;
constexpr std::uint8_t CAL_MOD = 0x02;
constexpr std::uint8_t TEST_CONFIG_1 = 0x03;
} // namespace reg

constexpr std::uint8_t kTestControl32 = 0x01;
constexpr std::uint8_t kChannelCalibration = 0x40;
// Three bits, 0x40, 0x20 and 0x08, for the REC, CAL and TEST of step 3.
constexpr std::uint8_t kRecordCalibrateAndTest = 0x68;

// This is a gain code, not a factor. useGainCode passes it for both gain parameters of SetGain.
constexpr int kGain2000 = 6;
// It applies to both bands. The AP bounds of 3.5 and 7.5 uV, for example, lie at about 4.8 and
// 10.24 counts.
constexpr double kMicrovoltsPerCount = 0.732421875;
constexpr double kToleratedFraction = 0.2;
constexpr auto kSettling = 30s;

struct Band
{
    std::string_view name;
    streamsource_t source;
    int packets;
    double lowestMicrovolts;
    double highestMicrovolts;
};

constexpr Band kAP{"AP", SOURCE_AP, 60'000, 3.5, 7.5};
constexpr Band kLFP{"LFP", SOURCE_LFP, 5000, 5, 15};

/// The noise of one band. It keeps the statistics, never the samples.
class BandNoise
{
public:
    BandNoise(const Band& band, int channels)
        : m_band(band),
          m_channels(channels),
          m_packetsLeft(band.packets),
          m_rows(static_cast<std::size_t>(kPacketsPerRead) * channels),
          m_statistic(channels)
    {}

    bool isComplete() const { return m_packetsLeft == 0; }

    // Each read overwrites m_rows, so the statistic takes the rows in before the next one. The
    // 60,000 AP packets need at least 1875 reads.
    int take(probe& target)
    {
        // A band that is complete asks for 0 packets, so its statistic stays at the planned number
        // while the other band catches up.
        const int packets = target.ReadPackets(m_band.source, nullptr, m_rows.data(), m_channels,
                                               std::min(m_packetsLeft, kPacketsPerRead));
        m_statistic.add(std::span{m_rows}.first(static_cast<std::size_t>(packets) * m_channels));
        m_packetsLeft -= packets;
        return packets;
    }

    // Call it once per channel, after the capture, because each call can add to m_failures. A
    // deviation of 8 counts is 5.86 uV and within the AP bounds; 12 counts are 8.79 uV and count
    // as a failure.
    void judge(int channel)
    {
        const double noise = m_statistic.standardDeviation(channel) * kMicrovoltsPerCount;
        if (inRange(noise, m_band.lowestMicrovolts, m_band.highestMicrovolts))
            return;
        ++m_failures;
        printLine("ch", channel, ": noise ", m_band.name, " ", noise, "uV out of bound [",
                  m_band.lowestMicrovolts, ":", m_band.highestMicrovolts, "]uV");
    }

    std::string_view name() const { return m_band.name; }
    // A fraction of exactly 0.2 still passes. Of 384 channels, 76 may fail (0.198), but 77
    // (0.2005) are too many.
    bool passed() const { return failedFraction() <= kToleratedFraction; }

    friend std::ostream& operator<<(std::ostream& stream, const BandNoise& band)
    {
        return stream << band.name() << ':' << band.m_failures << " ("
                      << 100 * band.failedFraction() << "%)";
    }

private:
    /// Few enough to stay in the processor's cache, and to keep the other band's queue moving.
    static constexpr int kPacketsPerRead = 32;

    double failedFraction() const { return static_cast<double>(m_failures) / m_channels; }

    Band m_band;
    int m_channels;
    int m_packetsLeft;
    int m_failures = 0;
    std::vector<std::int16_t> m_rows;
    RunningStatistic m_statistic;
};

// The three mode registers are written to the ASIC directly, whereas references and gains are
// first collected in memory.
void connectCalibrationInput(probe& target, int channels, Bands bands)
{
    const i2cbusdevice& asic = target.device();
    printLine("1. Set the bit TEST_CONTROL_32 in the TEST_CONFIG_1 register to 1: "
              "register 0x03-> 0x01");
    asic.write(reg::TEST_CONFIG_1, kTestControl32);
    printLine("2. Set the CH_CAL bit in the CAL_MOD register to 1: register 0x02-> 0x40");
    asic.write(reg::CAL_MOD, kChannelCalibration);
    printLine("3. Set the REC, CAL and TEST bit in the OP_MODE register to 1: "
              "register 0x00-> 0x68");
    asic.write(reg::OP_MODE, kRecordCalibrateAndTest);

    printLine("4. Set all channels to use the external reference input"
              "(API function 'setReference').");
    useExternalReference(target, channels);
    if (bands == Bands::apAndLfp) {
        printLine("5. Set the AP gain of all channels to 2000"
                  "(API function 'setGain', parameter apgain = 6, parameter lfpgain = 6).");
        useGainCode(target, channels, kGain2000);
    }
    // Without this commit the reference and gain settings made above would stay in memory and the
    // recording would not use them.
    target.CommitConfiguration(false);
}

void acquire(probe& target, std::span<BandNoise> bands, const Origin& origin)
{
    printLine("6. Wait for 30 seconds until all the channel outputs are fully settled.");
    startAcquisition(target);
    wait_with_dots(kSettling);

    printLine("7. Acquire a set of data(4sec).");
    const auto take = [&] {
        int packets = 0;
        // The bands take turns, so neither queue has to wait until the other band is complete. The
        // sum counts a round as progress if either band got packets; the silence limit runs only
        // while both get none.
        for (BandNoise& band : bands)
            packets += band.take(target);
        return packets;
    };
    captureUntil([&] { return std::ranges::all_of(bands, &BandNoise::isComplete); }, take, origin);
}

void conclude(const BandNoise& ap, const Origin& origin)
{
    printLine("Channels failed: ", ap);
    if (!ap.passed()) {
        printLine("Probe failed.");
        origin.fail(BIST_ERROR, "Probe failed.; APfraction > 0.2");
    }
}

void conclude(const BandNoise& ap, const BandNoise& lfp, const Origin& origin)
{
    printLine("Channels failed: ", ap, ", ", lfp);
    // AP comes first, so if both bands fail, the error names AP. The line printed above has
    // already given the counts of both.
    for (const BandNoise* band : {&ap, &lfp}) {
        if (!band->passed()) {
            const auto verdict = "Probe failed; " + std::string{band->name()} + "fraction > 0.2";
            printLine(verdict);
            origin.fail(BIST_ERROR, verdict);
        }
    }
}

} // namespace

void testChannelNoise(probe& target, int channels, Bands bands, const Origin& origin)
{
    // The order matters: conclude gets AP from the front and LFP from the back.
    std::vector<BandNoise> noise{{kAP, channels}};
    if (bands == Bands::apAndLfp)
        noise.emplace_back(kLFP, channels);

    // The verdict waits until the probe has been initialised again, so a failing one does not
    // leave it in the test mode.
    measureFromDefaults(target, [&] {
        connectCalibrationInput(target, channels, bands);
        acquire(target, noise, origin);
    });

    for (int channel = 0; channel < channels; ++channel)
        for (BandNoise& band : noise)
            band.judge(channel);
    if (bands == Bands::apAndLfp)
        conclude(noise.front(), noise.back(), origin);
    else
        conclude(noise.front(), origin);
    printLine("Probe passed.");
}

} // namespace Karvelonite::selftest

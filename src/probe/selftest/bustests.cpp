/*
 * Checks the data bus by having a probe send a fixed pattern and comparing the received samples
 * with it. The three public functions put the probe in its digital test mode and then change a
 * port setting for the capture; borrowPort() puts the setting back whether or not the capture
 * succeeds. Two of them fail on a mismatch, but only after the port is restored.
 * countPatternErrors() instead keeps counting until it is told to stop.
 */
#include "probe/selftest/bustests.h"

#include "device/bscport.h"
#include "probe/selftest/capture.h"

namespace Karvelonite::selftest {
namespace {

constexpr int kChannels = probe::kChannelCount;
constexpr auto kResetPulse = 200ms;
constexpr auto kResetSettling = 200ms;

using Samples = std::span<const std::int16_t>;

struct Mismatch
{
    std::size_t channel;
    std::uint16_t found;
    std::uint16_t expected;
};

std::optional<Mismatch> firstMismatch(const PatternSource& source, Samples row)
{
    // With the words 0x555 and 0xAAA, column 3 must read 0xAAA, as 3 % 2 is 1. The columns after a
    // mismatch are not looked at.
    for (std::size_t channel = 0; channel < row.size(); ++channel)
        if (const std::int16_t expected = source.pattern[channel % 2]; row[channel] != expected)
            return Mismatch{channel, static_cast<std::uint16_t>(row[channel]),
                            static_cast<std::uint16_t>(expected)};
    return std::nullopt;
}

[[noreturn]] void failWith(const Mismatch& mismatch, const Origin& origin)
{
    origin.fail(BIST_ERROR, "bistPSB failed: ADC channel ", mismatch.channel, " read ",
                hex0x(mismatch.found), ", expected ", hex0x(mismatch.expected));
}

void listSamples(Samples row, const Origin& origin)
{
    LogMessage line{dbg_logstream(), origin, LogLevel::trace};
    line << "bistPSB buffer received from probe: ";
    for (const std::int16_t sample : row)
        line << hex(static_cast<std::uint16_t>(sample)) << '\t';
}

void enterTestMode(const PatternSource& source)
{
    // Opening comes first, since prepare() writes registers and a 2C probe has its bases only
    // while it is open.
    source.target.open();
    source.prepare();
    source.target.setOpMode(OPMODE_DIGITAL_TEST);
}

/// Runs `capture`, stops the acquisition, and runs `restorePort`. The last happens after a failure
/// too, or later recordings would silently be made with the test's port settings.
template <typename Capture, typename Restore>
void borrowPort(probe& target, Capture&& capture, Restore&& restorePort, const Origin& origin)
{
    // Set up before the capture, so it also covers a failure of RestartStream() or of
    // restorePort() itself.
    const ScopeFailure restore{
        [&] { restoreWithRetries(origin, "Failed to restore the port", restorePort); }};
    capture();
    target.GetBasestation().RestartStream();
    restorePort();
}

template <typename Capture>
void withoutScaling(probe& target, Capture&& capture, const Origin& origin)
{
    bscport& port = target.GetPort();
    // Scaling is switched off inside the guarded part, so a failure of that very call restores the
    // port as well.
    const auto captureUnscaled = [&] {
        port.EnableScaling(false);
        capture();
    };
    borrowPort(target, captureUnscaled, [&] { port.EnableScaling(true); }, origin);
}

/// Compares whole packets with the pattern.
class PatternReader
{
public:
    explicit PatternReader(const PatternSource& source) : m_source(source) {}

    /// Takes the packets that are waiting, and returns their number. `report` gets the first
    /// mismatch of each one that has any.
    template <typename Report>
    int read(streamsource_t stream, Report&& report)
    {
        const int packets =
            m_source.target.ReadPackets(stream, nullptr, m_rows.data(), kChannels, kLargestRead);
        for (int packet = 0; packet < packets; ++packet)
            if (const auto mismatch = firstMismatch(m_source, row(packet)))
                report(*mismatch);
        return packets;
    }

private:
    Samples row(std::size_t index) const
    {
        return Samples{m_rows}.subspan(index * kChannels, kChannels);
    }

    // A reference, so the source must outlive the reader.
    const PatternSource& m_source;
    std::vector<std::int16_t> m_rows =
        std::vector<std::int16_t>(std::size_t{kLargestRead} * kChannels);
};

std::optional<Mismatch> checkFirstPackets(const PatternSource& source, const Origin& origin)
{
    PatternReader reader{source};
    std::optional<Mismatch> first;
    // value_or() returns the stored mismatch if there is one, so later ones do not replace it.
    const auto keepFirst = [&](const Mismatch& mismatch) { first = first.value_or(mismatch); };
    for (int index = 0; index < source.sourceCount && !first; ++index) {
        // Starts at zero for each source, so packets from an earlier source cannot end the wait
        // for this one.
        int packets = 0;
        const auto take = [&] {
            return packets = reader.read(static_cast<streamsource_t>(index), keepFirst);
        };
        captureUntil([&] { return packets > 0; }, take, origin);
    }
    return first;
}

} // namespace

void testBusInADCMode(const PatternSource& source, const ADCModeTest& test, const Origin& origin)
{
    streamingprobe& target = source.target;
    enterTestMode(source);

    bscport& port = target.GetPort();
    std::vector<std::int16_t> rows(static_cast<std::size_t>(test.packets) * test.adcCount);
    const auto capture = [&] {
        port.changeDataMode(DATAMODE_ADC);
        if (test.pulsesResetLine)
            target.pulseResetLine(kResetPulse, kResetSettling);
        startAcquisition(target);
        captureRows(target, SOURCE_AP, rows, test.adcCount, origin);
    };
    // The init-capture reads the current mode before borrowPort() runs the capture, which changes
    // it; read any later, it would be the ADC mode.
    borrowPort(
        target, capture, [&port, mode = port.dataMode()] { port.changeDataMode(mode); }, origin);
    target.close();

    // For 8 packets of 24 ADCs these are samples 168 to 191 of 192.
    const Samples lastRow = Samples{rows}.last(test.adcCount);
    if (const auto mismatch = firstMismatch(source, lastRow)) {
        if (test.listsSamples)
            listSamples(lastRow, origin);
        failWith(*mismatch, origin);
    }
}

void testBusUnscaled(const PatternSource& source, const Origin& origin)
{
    enterTestMode(source);
    std::optional<Mismatch> mismatch;
    const auto capture = [&] {
        startAcquisition(source.target);
        mismatch = checkFirstPackets(source, origin);
    };
    withoutScaling(source.target, capture, origin);
    if (mismatch)
        failWith(*mismatch, origin);
}

void countPatternErrors(const PatternSource& source, PatternCheck& check, const Origin& origin)
{
    // Declared first, so that done becomes true on every way out, even if the probe cannot be
    // opened.
    const ScopeExit finish{[&] { check.done = true; }};
    check.run = true;
    enterTestMode(source);

    const auto countErrorsOf = [&](streamsource_t stream) {
        // Without this, the other streams would go on after one has failed, until something else
        // cleared the flag.
        const ScopeFailure stopOtherStreams{[&] { check.run = false; }};
        PatternReader reader{source};
        const auto take = [&] {
            // Counts packets, not samples: a packet with 20 wrong samples adds 1.
            return reader.read(stream, [&](const Mismatch&) { ++check.errors; });
        };
        captureUntil([&] { return !check.run; }, take, origin);
    };
    const auto capture = [&] {
        source.target.GetBasestation().RestartStream();
        triggerAndCaptureInParallel(source.target, source.sourceCount, countErrorsOf);
    };
    withoutScaling(source.target, capture, origin);
}

} // namespace Karvelonite::selftest

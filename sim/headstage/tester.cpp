/*
 * Simulates a tester board that is driven through one-byte registers on the I2C bus. Writes set
 * switches and test lines, latch the reset lines or start a timed measurement; reads return a
 * status block from its beginning. Public fault settings, such as stuck or shorted lines, alter
 * what is reported.
 */
#include "sim/headstage/tester.h"

#include "sim/core/violation.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::uint8_t kAddress = 0xCA;

enum Register
{
    kStatus,
    kPsbClock,
    kOscillatorPowerDown,
    kMeasure,
    kLines,
    kEcho,
};

constexpr std::uint8_t kBusy = 0x01;
constexpr std::uint8_t kNrstHigh = 0x02;
constexpr std::uint8_t kRecordingResetHigh = 0x04;

constexpr int kRippleMillivolts = 40;
constexpr int kOscillatorBiasMillivolts = 600;

} // namespace

HeadstageTester::HeadstageTester()
{
    chips().attach(kAddress, *this);
}

void HeadstageTester::write(ConstBytes message)
{
    // A lone status address only selects the block for reading. With a value after it, the same
    // register latches the reset lines.
    if (message.size() == 1 && message[0] == kStatus)
        return;
    if (message.size() != 2)
        return violation("tester: takes one register at a time, and gives only its status");

    const std::uint8_t value = message[1];
    switch (message[0]) {
    case kStatus: latchResetLines(); break;
    case kPsbClock: m_state.psbClockEnabled = value == 1; break;
    case kOscillatorPowerDown: m_state.oscillatorStopped = value == 1; break;
    case kMeasure: startMeasuring(value); break;
    case kLines: m_state.lines = value; break;
    case kEcho: m_state.echo = value & ~echoBitsStuckLow; break;
    default: violation("tester: no register ", hex(message[0]));
    }
}

void HeadstageTester::read(Bytes message)
{
    const auto flags = static_cast<std::uint8_t>(m_state.resetFlags | (busy() ? kBusy : 0));
    std::vector<std::uint8_t> status{0, kMajorVersion, kMinorVersion, flags, m_state.echo, 0};

    // Until the measuring time is over the reading is reported as an empty one.
    const auto [average, swing, hertz] = busy() ? Reading{} : m_state.reading;
    // The maximum is built from the minimum, so an odd swing stays exact: 600 with a swing of 41
    // gives 580 and 621.
    const int minimum = average - swing / 2;
    for (const int word : {average, minimum, minimum + swing, hertz}) {
        status.push_back(static_cast<std::uint8_t>(word));
        status.push_back(static_cast<std::uint8_t>(word >> 8));
    }

    if (message.size() > status.size())
        return violation("tester: a read beyond the status block");
    std::copy_n(status.begin(), message.size(), message.begin());
}

void HeadstageTester::latchResetLines()
{
    const bool recording = recordingResetStuckAt.value_or(recordingReleased());
    m_state.resetFlags = (nrstStuckLow ? 0 : kNrstHigh) | (recording ? kRecordingResetHigh : 0);
}

void HeadstageTester::startMeasuring(int channel)
{
    const std::array levels{vdda1V8, vdda1V2, mclkLow, mclkHigh, vddd1V8, vddd1V2};
    // Channel 0 is the oscillator, and 1 to 6 pick a level from the array.
    if (busy() || channel > std::ssize(levels))
        return violation("tester: cannot measure channel ", channel, " now");

    if (channel != 0)
        m_state.reading = {levels[channel - 1], kRippleMillivolts};
    else if (m_state.oscillatorStopped)
        m_state.reading = {kOscillatorBiasMillivolts, stoppedOscillatorSwing};
    else
        m_state.reading = {kOscillatorBiasMillivolts, oscillatorSwing, oscillatorHertz};
    m_state.busyUntil = now() + measuringTime;
}

std::uint32_t HeadstageTester::psbWord()
{
    unsigned levels = m_state.lines;
    // One high line among the shorted ones pulls the others up. Stuck lines are applied
    // afterwards, and stuck low wins.
    if (levels & linesShorted)
        levels |= linesShorted;
    levels = (levels | linesStuckHigh) & ~linesStuckLow;

    std::uint32_t word = 0;
    for (int line = 0; line < 7; ++line)
        word = word << 2 | (levels >> line & 1 ? 0b11 : 0);
    return word | (levels & 0x80) << 8;
}

} // namespace sim

/*
 * Computes a carrier's trigger matrix from a bit mask of input levels and, for each output, a mask
 * of the inputs connected to it. Changes of the SMA, the backplane, the software trigger, the
 * control register or the connections end in noteEdges(), which compares the inputs with the last
 * ones seen and may trigger the stream. The output queries evaluate the same inputs when asked, so
 * they hold no state of their own.
 */
#include "sim/basestation/pxitriggers.h"

#include "sim/core/violation.h"

#include <bit>

namespace sim {
namespace {

constexpr std::uint32_t kControl = 0x8000'0100;
constexpr std::uint32_t kSyncHalfPeriod = 0x8000'013C;
constexpr std::uint32_t kOutputs = 0x8000'0140;
constexpr std::uint32_t kFire = 0x8000'0200;

constexpr std::uint32_t kStreaming = 0x01;
constexpr std::uint32_t kSmaPolarity = 0x04;
constexpr std::uint32_t kFallingEdge = 0x10;
constexpr std::uint32_t kSmaDrives = 0x20;

constexpr int kBackplaneLines = 8;
constexpr std::size_t kAcquisitionOutput = 8;
constexpr std::size_t kStatusOutput = 9;
constexpr std::size_t kSmaOutput = 10;

constexpr std::uint32_t kSmaInputs = 0x2400;
constexpr std::uint32_t kSoftwareInput = 0x0800;
constexpr std::uint32_t kSyncInput = 0x1000;
constexpr std::uint32_t kOutputWidth = 0xFFFF;

} // namespace

PxiTriggers::PxiTriggers(RegisterMap& registers, DataStream& stream,
                         std::function<void()> onControl)
    : m_stream(stream)
{
    registers.map(
        kControl, [this] { return m_control; },
        [this, onControl](std::uint32_t value) {
            if (value & ~(kStreaming | kSmaPolarity | kFallingEdge | kSmaDrives))
                violation("carrier control register: unknown bits in ", hex(value));
            m_control = value;
            // A new polarity can flip the SMA input and so make an edge itself. That edge reaches
            // the stream before onControl() runs.
            noteEdges();
            onControl();
        });
    registers.map(kSyncHalfPeriod, m_syncHalfPeriodMs);

    for (std::uint32_t output = 0; output < m_connected.size(); ++output)
        registers.map(
            kOutputs + 4 * output, [this, output] { return ~m_connected[output] & kOutputWidth; },
            [this, output](std::uint32_t value) {
                // The register is active low: writing 0xFFFE connects input 0 alone, and 0xFFFF
                // connects nothing.
                m_connected[output] = ~value & kOutputWidth;
                if (std::popcount(m_connected[kStatusOutput]) > 1)
                    violation("more than one input on the status bit");
                noteEdges();
            });

    registers.map(kFire, {}, [this](std::uint32_t value) {
        // Writing 1 makes a pulse, with edges noted after each level, so it works for either edge
        // setting. Other values leave the level low and make no edge.
        for (const bool level : {value == 1, false}) {
            m_softwareTrigger = level;
            noteEdges();
        }
    });
}

void PxiTriggers::driveSma(bool level)
{
    m_sma = level;
    noteEdges();
}

void PxiTriggers::driveBackplane(int line, bool level)
{
    m_backplane = (m_backplane & ~(1u << line)) | std::uint32_t{level} << line;
    noteEdges();
}

std::optional<bool> PxiTriggers::smaOutput() const
{
    if (!(m_control & kSmaDrives))
        return std::nullopt;
    const bool level = inputs() & m_connected[kSmaOutput];
    return m_control & kSmaPolarity ? level : !level;
}

bool PxiTriggers::backplaneOutput(int line) const
{
    return inputs() & m_connected.at(line);
}

bool PxiTriggers::statusBit() const
{
    return inputs() & m_connected[kStatusOutput];
}

bool PxiTriggers::streaming() const
{
    return m_control & kStreaming;
}

std::uint32_t PxiTriggers::ownInputs() const
{
    // With the polarity bit clear a high SMA counts as active, with it set a low one does.
    const bool sma = m_sma != ((m_control & kSmaPolarity) != 0);
    // The clock is derived from the time and starts low. With a half period of 500 ms, 700 ms
    // gives 1, which is odd and high, and 1200 ms gives 2, which is low. The test for zero must
    // come first, as it guards the division.
    const bool sync = m_syncHalfPeriodMs > 0 && now() / (m_syncHalfPeriodMs * 1ms) % 2 == 1;
    return (sma ? kSmaInputs : 0) | (m_softwareTrigger ? kSoftwareInput : 0) |
           (sync ? kSyncInput : 0);
}

/// The card hears what it puts on the backplane itself.
std::uint32_t PxiTriggers::inputs() const
{
    std::uint32_t levels = m_backplane | ownInputs();
    for (int round = 0; round < kBackplaneLines; ++round)
        for (int line = 0; line < kBackplaneLines; ++line)
            if (levels & m_connected[line])
                levels |= 1u << line;
    return levels;
}

void PxiTriggers::noteEdges()
{
    const std::uint32_t levels = inputs() & ~kSyncInput;
    // The XOR finds the changed bits, and the mask keeps those that went the chosen way. From
    // 0x0800 to 0 the change is 0x0800, which is kept for falling edges and dropped for rising
    // ones.
    const std::uint32_t edges =
        (levels ^ m_lastInputs) & (m_control & kFallingEdge ? ~levels : levels);
    m_lastInputs = levels;
    if (edges & m_connected[kAcquisitionOutput])
        m_stream.trigger();
}

} // namespace sim

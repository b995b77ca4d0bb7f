/*
 * Routes trigger lines through registers: each output has a word in which a set bit connects one
 * input. Lines are translated to bits by parallel tables, and a line without a bit gets mask 0,
 * which the methods treat as unsupported. A connection passes allows(), then prepareConnection(),
 * which settles the SMA direction, DAC mode or previous status source, and only then is its bit
 * set. Inversion and trigger edges live in registers of their own, so rerouting leaves them alone.
 * The DAC bank is shared with the box, and its stored configurations supply the levels for a DAC
 * driven by a trigger.
 */
#include "basestation/usb/switchmatrix.h"

#include <algorithm>

namespace Karvelonite {
namespace {

using Input = SwitchMatrix::Input;
using Output = SwitchMatrix::Output;

constexpr Origin kSet{"DVSwitchMatrix", "set"};

constexpr std::array kInputs{
    SM_Input_SWTrigger1, SM_Input_SWTrigger2,   SM_Input_ADC0,  SM_Input_ADC1,  SM_Input_ADC2,
    SM_Input_ADC3,       SM_Input_ADC4,         SM_Input_ADC5,  SM_Input_ADC6,  SM_Input_ADC7,
    SM_Input_ADC8,       SM_Input_ADC9,         SM_Input_ADC10, SM_Input_ADC11, SM_Input_SyncClk,
    SM_Input_Line42,     SM_Input_TimeStampClk, SM_Input_SMA1};
// Entry by entry the bits of kInputs, so both arrays must change together. Bits 14 to 17 belong to
// no listed input, which is why SM_Input_SyncClk jumps to 18.
constexpr std::array<unsigned, kInputs.size()> kInputBits{0, 1,  2,  3,  4,  5,  6,  7,  8,
                                                          9, 10, 11, 12, 13, 18, 19, 20, 21};

constexpr std::array kOutputs{SM_Output_SMA1,      SM_Output_AcquisitionTrigger,
                              SM_Output_StatusBit, SM_Output_DAC0,
                              SM_Output_DAC1,      SM_Output_DAC2,
                              SM_Output_DAC3,      SM_Output_DAC4,
                              SM_Output_DAC5,      SM_Output_DAC6,
                              SM_Output_DAC7,      SM_Output_DAC8,
                              SM_Output_DAC9,      SM_Output_DAC10,
                              SM_Output_DAC11,     SM_Output_WavePlayerTrigger};
// Also the word index into the source registers. The wave player trigger has bit 3, between the
// status bit and the first DAC, although it comes last in the list.
constexpr std::array<unsigned, kOutputs.size()> kOutputBits{0, 1,  2,  4,  5,  6,  7,  8,
                                                            9, 10, 11, 12, 13, 14, 15, 3};

/// In the inversion register, a set bit leaves these two as they are.
constexpr std::uint32_t kSoftwareTriggers = bits(1, 0);

/// 0 for a line that the box does not have.
template <typename Line, std::size_t Count>
std::uint32_t maskOf(Line line, const std::array<Line, Count>& lines,
                     const std::array<unsigned, Count>& lineBits)
{
    const auto found = std::ranges::find(lines, line);
    return found == lines.end() ? 0 : bit(lineBits[found - lines.begin()]);
}

std::uint32_t InputMask(Input input)
{
    return maskOf(input, kInputs, kInputBits);
}

std::uint32_t OutputMask(Output output)
{
    return maskOf(output, kOutputs, kOutputBits);
}

/// The register whose bits select what drives the output. Without one, `origin` warns.
std::optional<std::uint32_t> sourcesOf(Output output, const Origin& origin)
{
    // The mask has a single bit, and its position is the word index: SM_Output_DAC0 has bit 4, so
    // its word lies 16 bytes after the first. A zero mask must not get that far, as
    // std::countr_zero would return 32 and point past the words.
    if (const std::uint32_t mask = OutputMask(output))
        return boxreg::outputSources + boxreg::word(std::countr_zero(mask));
    origin.warning("Illegal switch matrix output line: ", output);
    return std::nullopt;
}

// Each trigger keeps its edge bit in the control register of the unit it starts, hence a Field and
// not a mask.
std::optional<Field> edgeOf(Output output)
{
    if (output == SM_Output_AcquisitionTrigger)
        return boxreg::acquisitionEdge1;
    if (output == SM_Output_WavePlayerTrigger)
        return boxreg::waveEdge1;
    return std::nullopt;
}

} // namespace

std::span<const Output> DVSwitchMatrix::getOutputs() const
{
    return kOutputs;
}

std::span<const Input> DVSwitchMatrix::getInputs() const
{
    return kInputs;
}

int DVSwitchMatrix::getOutputCapabilities(Output output) const
{
    return (OutputMask(output) ? kInvertible : 0) | (edgeOf(output) ? kEdgeSelectable : 0);
}

int DVSwitchMatrix::getInputCapabilities(Input input) const
{
    const bool isSpareComparator = input > SM_Input_ADC11 && input < SM_Input_SyncClk;
    return InputMask(input) || isSpareComparator ? kInvertible : 0;
}

void DVSwitchMatrix::clear(Output output)
{
    // The connector stops driving before its sources go, so it does not put out the level of an
    // unconnected line.
    if (output == SM_Output_SMA1)
        m_io.modify(boxreg::smaIsOutput, false);
    if (const auto sources = sourcesOf(output, here()))
        m_io.Write(*sources, 0);
}

void DVSwitchMatrix::clear_input(Input input)
{
    here().trace("Disconnect input line ", input, " from all output lines");
    // Each output has its own word, so the input's bit is cleared in all of them, one read and one
    // write at a time. Other inputs stay connected.
    for (const Output output : kOutputs)
        if (const auto sources = sourcesOf(output, here()))
            writeBits(*sources, InputMask(input), false);
}

bool DVSwitchMatrix::set(Input input, Output output, bool connect)
{
    const auto sources = sourcesOf(output, kSet);
    if (!sources || !allows(input, output, connect))
        return false;
    // Reached only when disconnecting, since allows() refuses to make this connection. There is
    // nothing to undo, so it counts as done.
    if (input == SM_Input_SMA1 && output == SM_Output_SMA1)
        return true;

    if (connect)
        prepareConnection(input, output, *sources);
    // Other bits of the word are kept, so an output can have several inputs. The status bit is the
    // exception, as its earlier source has just been removed.
    writeBits(*sources, InputMask(input), connect);
    return true;
}

bool DVSwitchMatrix::allows(Input input, Output output, bool connect) const
{
    // The board check holds for disconnecting too, while the two below apply only to new
    // connections. Version 3 is refused and version 4 passes.
    if (input == SM_Input_SMA1 && m_boardVersion < kFirstBoardWithSmaInput)
        kSet.warning("SMA1 is not supported as input for this board version");
    else if (connect && input == SM_Input_SMA1 && output == SM_Output_SMA1)
        kSet.warning("illegal switchmatrix request : input SMA -> output SMA");
    else if (connect && input == SM_Input_TimeStampClk && output != SM_Output_SMA1)
        kSet.warning("Illegal switch matrix output for Timestamp Clk: ", output);
    else
        return true;
    return false;
}

void DVSwitchMatrix::prepareConnection(Input input, Output output, std::uint32_t sources)
{
    // The SMA connector works in one direction at a time. Using it as an input therefore drops
    // whatever drove it as an output.
    if (input == SM_Input_SMA1) {
        m_io.modify(boxreg::smaIsOutput, false);
        clear(SM_Output_SMA1);
    }

    // The opposite case: every output that listened to the connector is cut off, or it would be
    // triggered by the box's own signal.
    if (output == SM_Output_SMA1) {
        m_io.modify(boxreg::smaIsOutput, true);
        clear_input(SM_Input_SMA1);
    } else if (output >= SM_Output_DAC0 && output <= SM_Output_DAC11) {
        const int channel = output - SM_Output_DAC0;
        // Starts from the stored configuration, so the low and high levels set earlier stay in
        // force, 0 V and 5 V by default. Whether the output is enabled does not change here.
        DACConfiguration configuration = m_dacs.GetDACConfiguration(channel);
        configuration.mode = DACMode::digital;
        m_dacs.SetDACConfiguration(channel, configuration);
    } else if (output == SM_Output_StatusBit && m_io.Read(sources) != 0) {
        kSet.warning("Status bit rewiring happening. Removing the previous connection");
        // Connecting the input that is already there passes through here as well: its bit is
        // cleared, and set() puts it back.
        m_io.Write(sources, 0);
    }
}

bool DVSwitchMatrix::get(Input input, Output output)
{
    const auto sources = sourcesOf(output, here());
    // An unknown output has no register and an unknown input has mask 0, so either one reads as
    // not connected.
    return sources && (m_io.Read(*sources) & InputMask(input));
}

bool DVSwitchMatrix::setInversion(Output output, bool invert)
{
    const std::uint32_t mask = OutputMask(output);
    if (mask)
        writeBits(boxreg::outputInversion, mask, invert);
    else
        here().error("Cannot invert output line: ", output);
    return mask;
}

bool DVSwitchMatrix::setInversion(Input input, bool invert)
{
    const std::uint32_t mask = InputMask(input);
    // For the two software triggers the level is flipped: asking for no inversion writes a 1.
    // Other inputs get the level as asked.
    if (mask)
        writeBits(boxreg::inputInversion, mask, mask & kSoftwareTriggers ? !invert : invert);
    else
        here().error("Cannot invert input line: ", input);
    return mask;
}

bool DVSwitchMatrix::getInversion(Output output)
{
    return m_io.Read(boxreg::outputInversion) & OutputMask(output);
}

bool DVSwitchMatrix::getInversion(Input input)
{
    // The XOR undoes that flip. A register of 0b11 becomes 0, so neither software trigger is
    // inverted; 0b10 becomes 0b01, so the first one is.
    return (m_io.Read(boxreg::inputInversion) ^ kSoftwareTriggers) & InputMask(input);
}

void DVSwitchMatrix::resetInversions()
{
    m_io.Write(boxreg::outputInversion, 0);
    // Writing 0 here would leave both software triggers inverted.
    m_io.Write(boxreg::inputInversion, kSoftwareTriggers);
}

bool DVSwitchMatrix::setOutputTriggerEdge(Output output, triggeredge_t edge)
{
    const std::optional<Field> edge1 = edgeOf(output);
    // Any edge other than TRIGGER_EDGE_1 selects the second. An output without a selectable edge
    // writes nothing and returns false.
    if (edge1)
        m_io.modify(*edge1, edge == TRIGGER_EDGE_1);
    return edge1.has_value();
}

std::optional<triggeredge_t> DVSwitchMatrix::getOutputTriggerEdge(Output output)
{
    const std::optional<Field> edge1 = edgeOf(output);
    if (!edge1)
        return std::nullopt;
    return m_io.read(*edge1) ? TRIGGER_EDGE_1 : TRIGGER_EDGE_2;
}

void DVSwitchMatrix::writeBits(std::uint32_t address, std::uint32_t mask, bool level)
{
    // A read followed by a write, so a change made to the same register between the two would be
    // lost.
    m_io.Write(address, withBits(m_io.Read(address), mask, level));
}

} // namespace Karvelonite

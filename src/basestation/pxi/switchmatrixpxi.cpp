#include "basestation/pxi/switchmatrixpxi.h"

#include "basestation/pxi/carrier.h"
#include "core/scopeexit.h"
#include "core/wait.h"

#include <algorithm>
#include <array>
#include <vector>

namespace Karvelonite {
namespace {

using Input = SwitchMatrix::Input;
using Output = SwitchMatrix::Output;

constexpr std::array kOutputs{SM_Output_PXI0,     SM_Output_PXI1,
                              SM_Output_PXI2,     SM_Output_PXI3,
                              SM_Output_PXI4,     SM_Output_PXI5,
                              SM_Output_PXI6,     SM_Output_PXI7,
                              SM_Output_SMA,      SM_Output_AcquisitionTrigger,
                              SM_Output_StatusBit};

constexpr std::array kInputs{SM_Input_PXI0,       SM_Input_PXI1,       SM_Input_PXI2,
                             SM_Input_PXI3,       SM_Input_PXI4,       SM_Input_PXI5,
                             SM_Input_PXI6,       SM_Input_SMATrigger, SM_Input_SMAStatus,
                             SM_Input_SWTrigger1, SM_Input_SyncClk,    SM_Input_PXI7};

/// The backplane lines that the SMA trigger input can reach; it can reach the acquisition too.
constexpr std::array kSmaTriggerBackplane{SM_Output_PXI0, SM_Output_PXI1, SM_Output_PXI2,
                                          SM_Output_PXI3, SM_Output_PXI4, SM_Output_PXI5,
                                          SM_Output_PXI6};

/// A line number without a name, under which get() also reports SM_Input_SMAStatus.
constexpr auto kSmaStatusAlias = static_cast<Input>(0x0100'0005);

constexpr std::uint32_t kSmaTriggerBit = bit(10);
constexpr std::uint32_t kSoftwareTriggerBit = bit(11);
constexpr std::uint32_t kSyncClockBit = bit(12);
constexpr std::uint32_t kSmaStatusBit = bit(13);
constexpr std::uint32_t kSmaBits = kSmaTriggerBit | kSmaStatusBit;

constexpr std::uint32_t kDisconnectAll = bits(31, 0);
/// An output register has only 16 bits.
constexpr std::uint32_t kNothingConnected = bits(15, 0);

constexpr auto kInversionSettling = 2ms;

constexpr std::string_view kIllegalOutput = "Illegal switch matrix output line: ";
constexpr std::string_view kIllegalInput = "Illegal switch matrix input line: ";
constexpr std::string_view kSmaIsNoInput = "SMA not configured as input";

/// 0 for a line that the card does not have.
std::uint32_t bitOf(Input input)
{
    if (input >= SM_Input_PXI0 && input <= SM_Input_PXI7)
        return bit(input - SM_Input_PXI0);
    switch (input) {
    case SM_Input_SMATrigger: return kSmaTriggerBit;
    case SM_Input_SWTrigger1: return kSoftwareTriggerBit;
    case SM_Input_SyncClk: return kSyncClockBit;
    case SM_Input_SMAStatus: return kSmaStatusBit;
    default: return 0;
    }
}

/// 0 for a line that the card does not have.
std::uint32_t registerOf(Output output)
{
    if (output >= SM_Output_PXI0 && output <= SM_Output_PXI7)
        return carrier::firstBackplaneOutput + 4 * (output - SM_Output_PXI0);
    switch (output) {
    case SM_Output_AcquisitionTrigger: return carrier::acquisitionTriggerOutput;
    case SM_Output_StatusBit: return carrier::statusBitOutput;
    case SM_Output_SMA: return carrier::smaOutput;
    default: return 0;
    }
}

bool smaReaches(Input smaInput, Output output)
{
    if (smaInput == SM_Input_SMAStatus)
        return output == SM_Output_StatusBit || output == SM_Output_PXI7;
    return output == SM_Output_AcquisitionTrigger ||
           std::ranges::count(kSmaTriggerBackplane, output) > 0;
}

/// Logs why the calling function turns a request down, and gives its answer.
template <typename... Parts>
bool refuse(const Origin& origin, const Parts&... reason)
{
    origin.error(reason...);
    return false;
}

} // namespace

std::span<const Output> SwitchMatrixPXI::getOutputs() const
{
    return kOutputs;
}

std::span<const Input> SwitchMatrixPXI::getInputs() const
{
    return kInputs;
}

int SwitchMatrixPXI::getOutputCapabilities(Output output) const
{
    if (output == SM_Output_SMA)
        return kInvertible;
    return output == SM_Output_AcquisitionTrigger ? kEdgeSelectable : 0;
}

void SwitchMatrixPXI::enableOutputs(bool on)
{
    m_io.Write(carrier::acquisitionTriggerOutput, on ? ~m_acquisitionInputs : kDisconnectAll);
    m_outputsEnabled = on;
}

void SwitchMatrixPXI::clear(Output output)
{
    const std::uint32_t address = registerOf(output);
    if (!address) {
        here().warning(kIllegalOutput, output);
        return;
    }
    m_io.Write(address, kDisconnectAll);
    if (output == SM_Output_AcquisitionTrigger)
        m_acquisitionInputs = 0;
}

bool SwitchMatrixPXI::set(Input input, Output output, bool connect)
{
    if (!registerOf(output))
        return refuse(here(), kIllegalOutput, output);
    if (!bitOf(input))
        return refuse(here(), kIllegalInput, input);

    if (bitOf(input) & kSmaBits) {
        if (output == SM_Output_SMA)
            return !connect ||
                   refuse(here(), "Illegal switchmatrix request: input SMA -> output SMA");
        if (!smaReaches(input, output))
            return refuse(here(), "Illegal output for SM_Input_SMATrigger: ", output);
        if (connect)
            SMASetInput(m_smaInputInverted);
    }
    if (connect && output == SM_Output_SMA)
        SMASetOutput(m_smaOutputInverted);
    if (connect && output == SM_Output_StatusBit)
        freeStatusBit();
    route(bitOf(input), output, connect);
    return true;
}

/// The status bit carries one input at a time.
void SwitchMatrixPXI::freeStatusBit()
{
    if (m_io.Read(carrier::statusBitOutput) == kNothingConnected)
        return;
    Origin{"SwitchMatrixPXI", "set"}.warning(
        "Status bit rewiring happening. Removing the previous connection");
    m_io.Write(carrier::statusBitOutput, kNothingConnected);
}

void SwitchMatrixPXI::route(std::uint32_t inputs, Output output, bool connect)
{
    const bool toAcquisition = output == SM_Output_AcquisitionTrigger;
    if (!toAcquisition || m_outputsEnabled) {
        const std::uint32_t address = registerOf(output);
        m_io.Write(address, withBits(m_io.Read(address), inputs, !connect));
    }
    if (toAcquisition)
        m_acquisitionInputs = withBits(m_acquisitionInputs, inputs, connect);
}

bool SwitchMatrixPXI::get(Input input, Output output)
{
    const std::uint32_t address = registerOf(output);
    if (!address) {
        here().warning(kIllegalOutput);
        return false;
    }
    if (output == SM_Output_AcquisitionTrigger)
        return (m_acquisitionInputs & bitOf(input)) != 0;
    const std::uint32_t mask = input == kSmaStatusAlias ? kSmaStatusBit : bitOf(input);
    return (m_io.Read(address) & mask) != mask;
}

void SwitchMatrixPXI::SMASetInput(bool inverted)
{
    here().trace("Configuring SMA as input");
    m_io.modify(carrier::smaIsOutput, false);
    m_smaIsOutput = false;
    clear(SM_Output_SMA);
    writeTriggerEdge(m_triggerEdge);
    m_io.modify(carrier::smaInversion, inverted);
    m_smaInputInverted = inverted;
}

void SwitchMatrixPXI::SMASetOutput(bool inverted)
{
    here().trace("Configuring SMA as output");
    // Nothing may listen to the connector that now drives, not even a held-off acquisition.
    for (const Output output : kOutputs) {
        const std::uint32_t address = registerOf(output);
        m_io.Write(address, m_io.Read(address) | kSmaBits);
    }
    m_acquisitionInputs &= ~kSmaBits;
    m_io.modify(carrier::smaIsOutput, true);
    m_smaIsOutput = true;
    m_io.modify(carrier::smaInversion, !inverted);
    m_smaOutputInverted = inverted;
}

bool SwitchMatrixPXI::setInversion(Output output, bool invert)
{
    if (output != SM_Output_SMA)
        return refuse(here(), kIllegalOutput, output);
    if (!m_smaIsOutput)
        return refuse(here(), "SMA not configured as output");
    SMASetOutput(invert);
    return true;
}

bool SwitchMatrixPXI::setInversion(Input input, bool invert)
{
    if (input != SM_Input_SMATrigger)
        return refuse(here(), kIllegalInput, input);
    if (m_smaIsOutput)
        return refuse(here(), kSmaIsNoInput);

    const bool triggersAcquisition = get(input, SM_Output_AcquisitionTrigger);
    std::vector<Output> listeners;
    for (const Output output : kSmaTriggerBackplane)
        if (get(input, output))
            listeners.push_back(output);
    const auto reconnect = [&] {
        if (triggersAcquisition)
            route(kSmaTriggerBit, SM_Output_AcquisitionTrigger, true);
        for (const Output output : listeners)
            route(kSmaTriggerBit, output, true);
    };
    const ScopeFailure reconnectAnyway{
        [&] { restoreWithRetries(here(), "Could not reconnect the SMA input", reconnect); }};

    // Turning the inversion over makes an edge, which nothing may take for a trigger.
    if (triggersAcquisition)
        route(kSmaTriggerBit, SM_Output_AcquisitionTrigger, false);
    for (const Output output : kSmaTriggerBackplane)
        route(kSmaTriggerBit, output, false);
    SMASetInput(invert);
    sleep_ms(kInversionSettling);
    reconnect();
    return true;
}

bool SwitchMatrixPXI::getInversion(Output output)
{
    if (output == SM_Output_SMA)
        return m_smaOutputInverted;
    here().warning(kIllegalOutput, output);
    return false;
}

bool SwitchMatrixPXI::getInversion(Input input)
{
    if (input != SM_Input_SMATrigger)
        here().warning(kIllegalInput, input);
    else if (m_smaIsOutput)
        here().warning(kSmaIsNoInput);
    else
        return m_smaInputInverted;
    return false;
}

void SwitchMatrixPXI::resetInversions()
{
    m_io.modify(carrier::smaInversion, false);
    m_smaInputInverted = false;
    m_smaOutputInverted = false;
}

bool SwitchMatrixPXI::setOutputTriggerEdge(Output output, triggeredge_t edge)
{
    if (output != SM_Output_AcquisitionTrigger)
        return false;
    writeTriggerEdge(edge);
    m_triggerEdge = edge;
    return true;
}

std::optional<triggeredge_t> SwitchMatrixPXI::getOutputTriggerEdge(Output output)
{
    if (output != SM_Output_AcquisitionTrigger)
        return std::nullopt;
    return m_triggerEdge;
}

void SwitchMatrixPXI::writeTriggerEdge(triggeredge_t edge)
{
    m_io.modify(carrier::triggerEdge, edge == TRIGGER_EDGE_1);
}

} // namespace Karvelonite

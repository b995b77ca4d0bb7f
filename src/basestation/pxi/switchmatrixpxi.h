#pragma once

#include "device/switchmatrix.h"
#include "transport/regio.h"

namespace Karvelonite {

/// Routes the backplane lines, the SMA connector, the software trigger and the sync clock.
/// The connector is an input or an output, whichever it was last connected as.
class SwitchMatrixPXI final : public SwitchMatrix
{
public:
    explicit SwitchMatrixPXI(regIO& io) : m_io(io) {}

    std::span<const Output> getOutputs() const override;
    std::span<const Input> getInputs() const override;
    int getOutputCapabilities(Output output) const override;

    void clear(Output output) override;
    bool set(Input input, Output output, bool connect) override;
    bool get(Input input, Output output) override;

    bool setInversion(Output output, bool invert) override;
    bool setInversion(Input input, bool invert) override;
    bool getInversion(Output output) override;
    bool getInversion(Input input) override;
    void resetInversions() override;

    bool setOutputTriggerEdge(Output output, triggeredge_t edge) override;
    std::optional<triggeredge_t> getOutputTriggerEdge(Output output) override;

    /// While off, the inputs of the acquisition trigger are remembered but do not reach it.
    void enableOutputs(bool on);

private:
    void SMASetInput(bool inverted);
    void SMASetOutput(bool inverted);
    void freeStatusBit();
    void route(std::uint32_t inputs, Output output, bool connect);
    void writeTriggerEdge(triggeredge_t edge);

    regIO& m_io;
    std::uint32_t m_acquisitionInputs = 0;
    bool m_outputsEnabled = false;
    bool m_smaIsOutput = false;
    bool m_smaOutputInverted = false;
    bool m_smaInputInverted = false;
    triggeredge_t m_triggerEdge = TRIGGER_EDGE_1;
};

} // namespace Karvelonite

#pragma once

#include "basestation/usb/dac.h"
#include "device/switchmatrix.h"

namespace Karvelonite {

/// The trigger matrix of the USB box. Its state is in the registers alone.
class DVSwitchMatrix final : public SwitchMatrix
{
public:
    DVSwitchMatrix(regIO& io, DACBank& dacs) : m_io(io), m_dacs(dacs) {}

    void setBoardVersion(int version) { m_boardVersion = version; }

    std::span<const Output> getOutputs() const override;
    std::span<const Input> getInputs() const override;
    int getOutputCapabilities(Output output) const override;
    int getInputCapabilities(Input input) const override;

    void clear(Output output) override;
    /// Turns the SMA connector around, and a DAC to digital mode, as the connection needs it.
    bool set(Input input, Output output, bool connect) override;
    bool get(Input input, Output output) override;

    bool setInversion(Output output, bool invert) override;
    bool setInversion(Input input, bool invert) override;
    bool getInversion(Output output) override;
    bool getInversion(Input input) override;
    void resetInversions() override;

    bool setOutputTriggerEdge(Output output, triggeredge_t edge) override;
    std::optional<triggeredge_t> getOutputTriggerEdge(Output output) override;

    /// Disconnects the input from every output.
    void clear_input(Input input);

private:
    bool allows(Input input, Output output, bool connect) const;
    void prepareConnection(Input input, Output output, std::uint32_t sources);
    void writeBits(std::uint32_t address, std::uint32_t mask, bool level);

    regIO& m_io;
    DACBank& m_dacs;
    int m_boardVersion = -1;
};

} // namespace Karvelonite

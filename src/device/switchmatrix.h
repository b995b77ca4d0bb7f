#pragma once

#include "KarvelonAPI.h"

#include <optional>
#include <span>

namespace Karvelonite {

/// Routes a basestation's trigger inputs to its outputs. This base is the empty matrix.
class SwitchMatrix
{
public:
    using Input = switchmatrixinput_t;
    using Output = switchmatrixoutput_t;

    /// Capability flags.
    static constexpr int kEdgeSelectable = 1;
    static constexpr int kInvertible = 2;

    virtual ~SwitchMatrix() = default;

    virtual std::span<const Output> getOutputs() const { return {}; }
    virtual std::span<const Input> getInputs() const { return {}; }
    virtual int getOutputCapabilities(Output) const { return 0; }
    virtual int getInputCapabilities(Input) const { return 0; }

    /// Disconnects every input from the output.
    virtual void clear(Output) {}
    virtual bool get(Input, Output) { return false; }
    virtual bool getInversion(Output) { return false; }
    virtual bool getInversion(Input) { return false; }
    virtual std::optional<triggeredge_t> getOutputTriggerEdge(Output) { return std::nullopt; }
    virtual void resetInversions() {}

    // These tell whether the matrix accepted the setting.
    virtual bool set(Input, Output, bool /*connect*/) { return false; }
    virtual bool setInversion(Output, bool /*invert*/) { return false; }
    virtual bool setInversion(Input, bool /*invert*/) { return false; }
    virtual bool setOutputTriggerEdge(Output, triggeredge_t) { return false; }

    void clearAllOutputs()
    {
        for (const Output output : getOutputs())
            clear(output);
    }
};

} // namespace Karvelonite

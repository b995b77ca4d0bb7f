#pragma once

#include "probe/gen1/gen1probe.h"

namespace Karvelonite {

/// 384 electrodes, each wired to its channel. It reads a gain file, but never applies it.
class uhd1_probe final : public gen1probe
{
public:
    explicit uhd1_probe(flex& parent) : gen1probe(parent, kModel) {}

    /// There is nothing to select, but applications may ask.
    void BindElectrode(int channel, ElectrodeSelection) override
    {
        validate_and_remap_channel_index(channel);
    }

private:
    static constexpr Gen1Model kModel{
        .className = "uhd1_probe",
        .appliesGainFile = false,
        .channelCheck = {"uhd1_probe", "validate"},
        .gainRowRefusal = {.origin = {"UHD1ShankConfig", "SetGainCorrection"}},
    };
};

} // namespace Karvelonite

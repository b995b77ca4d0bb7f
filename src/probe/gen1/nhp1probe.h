#pragma once

#include "probe/gen1/gen1probe.h"

namespace Karvelonite {

/// The probes of the nhp1 headstages.
class nhp1_probe_base : public gen1probe
{
public:
    /// The headstage's: these flexes hold no identity of their probe.
    std::uint64_t GetSerialNumber() override;

protected:
    using gen1probe::gen1probe;
};

/// The shank of a kr1_probe, of which 128 channels are brought out in an order of their own.
class nhp1_probe final : public nhp1_probe_base
{
public:
    explicit nhp1_probe(flex& parent);

    std::string GetName() const override { return "nhp1_probe"; }
    void BindElectrode(int channel, ElectrodeSelection electrode) override;
};

/// All 384 channels, without a shank to select electrodes on.
class nhp1_custom_probe final : public nhp1_probe_base
{
public:
    explicit nhp1_custom_probe(flex& parent);

    std::string GetName() const override { return "nhp1_custom_probe"; }
};

} // namespace Karvelonite

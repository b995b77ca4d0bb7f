#pragma once

#include "probe/gen1/gen1probe.h"

namespace Karvelonite {

/// The long probes, with six and a half or eleven and a half banks.
class nhp2_probe : public gen1probe
{
public:
    void BindElectrode(int channel, ElectrodeSelection electrode) override;

protected:
    static constexpr int kMediumShank = 2496;
    static constexpr int kLongShank = 4416;

    nhp2_probe(flex& parent, int electrodeCount);

private:
    std::optional<BitVector> shankTestImage() const override;
};

// The products are classes because a driver is known to applications by its class's name.

class nhp2_probe_KR7535 final : public nhp2_probe
{
public:
    explicit nhp2_probe_KR7535(flex& parent) : nhp2_probe(parent, kMediumShank) {}
};

class nhp2_probe_KR7537 final : public nhp2_probe
{
public:
    explicit nhp2_probe_KR7537(flex& parent) : nhp2_probe(parent, kMediumShank) {}
};

class nhp2_probe_KR7595 final : public nhp2_probe
{
public:
    explicit nhp2_probe_KR7595(flex& parent) : nhp2_probe(parent, kLongShank) {}
};

class nhp2_probe_KR7597 final : public nhp2_probe
{
public:
    explicit nhp2_probe_KR7597(flex& parent) : nhp2_probe(parent, kLongShank) {}
};

class nhp2_probe_KR7593 final : public nhp2_probe
{
public:
    explicit nhp2_probe_KR7593(flex& parent) : nhp2_probe(parent, kLongShank) {}
};

class nhp2_probe_KR7599 final : public nhp2_probe
{
public:
    explicit nhp2_probe_KR7599(flex& parent) : nhp2_probe(parent, kLongShank) {}
};

} // namespace Karvelonite

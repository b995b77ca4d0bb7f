#pragma once

#include "probe/gen2/gen2probe.h"

namespace Karvelonite {

/// The 2B probe: one ASIC with a sync pattern, which takes each chain as one block. As it stands
/// it is the probe of an emulating port, which streams but cannot be configured.
class kr2m_2b_probe : public gen2probe
{
public:
    explicit kr2m_2b_probe(flex& parent);

    void setSyncPattern(const SyncPattern& pattern) override { writeSyncPattern(pattern); }
    SyncPattern getSyncPattern() override;

    void bist_I2CMM() override;
    void bist_PSB() override;
    void bist_Noise() override;
    void PSBPatternCheckWorker(PatternCheck& check) override;

private:
    void bringUp() override;
    void logChainStatus(const Origin& origin, int number, std::uint8_t status) const override;

    void startAsic();
};

/// Four shanks.
class kr2m_2b_probe_ms final : public kr2m_2b_probe
{
public:
    using kr2m_2b_probe::kr2m_2b_probe;

    void BindElectrode(int channel, ElectrodeSelection electrode) override;
    void SetReference(int channel, ReferenceSelection reference,
                      std::uint32_t internalBanks) override;
    void CommitConfiguration(bool readCheck) override;
    void bist_SRChain() override;
};

/// One shank, on which a channel can take several banks at once.
class kr2m_2b_probe_ss final : public kr2m_2b_probe
{
public:
    using kr2m_2b_probe::kr2m_2b_probe;

    void BindElectrode(int channel, ElectrodeSelection electrode) override;
    void SetReference(int channel, ReferenceSelection reference,
                      std::uint32_t internalBanks) override;
    void CommitConfiguration(bool readCheck) override;
    void bist_SRChain() override;
};

/// Without a known product number.
class kr2m_2b_probe_unknown final : public kr2m_2b_probe
{
public:
    using kr2m_2b_probe::kr2m_2b_probe;
};

} // namespace Karvelonite

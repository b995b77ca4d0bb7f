#pragma once

#include "probe/gen2/gen2probe.h"

namespace Karvelonite {

/// The first probe of the second generation: one ASIC, which takes its chains byte by byte.
class kr2m_probe : public gen2probe
{
public:
    /// Initialize() leaves this channel's electrode as it is.
    static constexpr int kReferenceChannel = 191;

    explicit kr2m_probe(flex& parent);

    void SetGain(int channel, int apGain, int lfpGain) override;
    GainCodes GetGain(int channel) override;

    void bist_I2CMM() override;
    void bist_PSB() override;
    void bist_Noise() override;

protected:
    /// The checks of SetReference() that both models make.
    void checkReference(const Origin& caller, int channel, channelreference_t type,
                        std::uint32_t internalBanks) const;

private:
    void bringUp() override;
    bool hasDefaultElectrode(int channel) const override { return channel != kReferenceChannel; }
    void logChainStatus(const Origin& origin, int number, std::uint8_t status) const override;

    void startAsic();
    void switchClock(std::uint8_t recMode);
    void enterRecordingMode();
};

/// Four shanks.
class kr2m_probe_ms final : public kr2m_probe
{
public:
    using kr2m_probe::kr2m_probe;

    void BindElectrode(int channel, ElectrodeSelection electrode) override;
    void SetReference(int channel, ReferenceSelection reference,
                      std::uint32_t internalBanks) override;
    void CommitConfiguration(bool readCheck) override;
    void bist_SRChain() override;

private:
    void connectInternalReference(gen2::Chains& chains) const override;
};

/// One shank, on which a channel can take several banks at once.
class kr2m_probe_ss final : public kr2m_probe
{
public:
    using kr2m_probe::kr2m_probe;

    void BindElectrode(int channel, ElectrodeSelection electrode) override;
    void SetReference(int channel, ReferenceSelection reference,
                      std::uint32_t internalBanks) override;
    void CommitConfiguration(bool readCheck) override;
    void bist_SRChain() override;

private:
    void connectInternalReference(gen2::Chains& chains) const override;

    std::uint32_t m_internalBanks = BANK_A; ///< for the whole probe: the last call wins
};

/// Without a known product number, or emulated: it streams, but cannot be configured.
class kr2m_probe_unknown final : public kr2m_probe
{
public:
    using kr2m_probe::kr2m_probe;
};

} // namespace Karvelonite

#pragma once

#include "probe/gen2/gen2probe.h"

#include <memory>
#include <vector>

namespace Karvelonite {

/// One of the four ASICs of a 2C probe: only a target for register transfers.
class kr2m_2x_baseprobe final : public probe
{
public:
    kr2m_2x_baseprobe(flex& parent, std::uint8_t address, std::shared_ptr<i2cbus> bus)
        : probe(parent, i2cbusdevice{std::move(bus), address})
    {}
};

/// The 2C probe: four shanks, each with an ASIC (a base) and a stream of its own. Channel n belongs
/// to shank and base n / 384.
class kr2m_2c_probe final : public gen2probe
{
public:
    explicit kr2m_2c_probe(flex& parent);

    void BindElectrode(int channel, ElectrodeSelection electrode) override;
    void SetReference(int channel, ReferenceSelection reference,
                      std::uint32_t internalBanks) override;
    void CommitConfiguration(bool readCheck) override;
    void setCalMode(testinputmode_t mode) override;
    void setTestSignal(bool on) override;
    /// Applies nothing unless the file has a factor for every channel.
    void readGainCalibration(std::istream& rows, const CalibrationHeader& header) override;
    /// A source is the number of a base.
    std::optional<std::uint8_t> TryGetStreamSourceID(streamsource_t source) override;
    /// Refuses a source that names no base, whether the probe is open or not.
    int ReadPackets(streamsource_t source, PacketInfo* info, std::int16_t* samples, int channels,
                    int maxPackets) override;

    void bist_SRChain() override;
    void bist_PSB() override;
    void bist_Noise() override;
    void PSBPatternCheckWorker(PatternCheck& check) override;

    /// The bases exist only while the probe is open, so this opens it if need be.
    const i2cbusdevice& asic(int index) override;

private:
    void bringUp() override;
    void shutDown() override;
    void OnClose() override;
    void announceReady() override;
    void logChainStatus(const Origin& origin, int number, std::uint8_t status) const override;
    std::optional<int> queueIndex(streamsource_t source, const char* operation) const override;

    void startBases();
    void CaptureNoiseSamples(streamsource_t base, std::span<std::int16_t> samples);

    std::vector<std::unique_ptr<kr2m_2x_baseprobe>> m_bases;
};

} // namespace Karvelonite

#pragma once

#include "core/calibration.h"
#include "probe/gen1/baseconfig.h"
#include "probe/gen1/gen1model.h"
#include "probe/gen1/registers.h"
#include "probe/gen1/shankchain.h"
#include "probe/selftest/bustests.h"
#include "probe/streamingprobe.h"

namespace Karvelonite {

/// The factors of one electrode, by gain code.
struct GainCorrectionEntry
{
    using Factors = std::array<double, KR1BaseConfig::kGainCodeCount>;

    Factors ap{1, 1, 1, 1, 1, 1, 1, 1};
    Factors lfp{1, 1, 1, 1, 1, 1, 1, 1};
};

struct ADCOffsetEntry
{
    int offset = 0;
    int threshold = 0;
};

/// The driver of the ASIC that all first-generation probes are built on; a Gen1Model says which of
/// them this is. Settings change the images of the chains, and reach the probe with a commit.
class gen1probe : public streamingprobe, public ReadPort<electrodePacket>
{
public:
    const Gen1Model& model() const { return m_model; }
    /// One of this probe's functions, as its log lines name it.
    Origin origin(std::string_view function) const { return {m_model.className, function}; }

    void SetReference(int channel, ReferenceSelection reference,
                      std::uint32_t internalBanks) override;
    void SetGain(int channel, int apGain, int lfpGain) override;
    GainCodes GetGain(int channel) override;
    void SetAPCornerFrequency(int channel, bool filter) override;
    void SetStdb(int channel, bool standby) override;

    void setTestSignal(bool on) override;
    void setOpMode(probe_opmode_t mode) override;
    void setCalMode(testinputmode_t mode) override;

    void readADCCalibration(std::istream& rows, const CalibrationHeader& header) override;
    void readGainCalibration(std::istream& rows, const CalibrationHeader& header) override;
    void setDefaultADCCalibration();

    void Initialize() override;
    void CommitConfiguration(bool readCheck) override;
    /// The check shifts the image in a second time, so that the ASIC can compare the two.
    void writeSRChain(gen1::Chain chain, ConstBytes image, bool readCheck);

    int Read(electrodePacket* out, int max) override;
    void GetStatus(int* filled, int* free) const override;

    void bist_HeartBeat() override;
    void bist_I2CMM() override;
    void bist_SRChain() override;
    void bist_PSB() override;
    void bist_Noise() override;

protected:
    gen1probe(flex& parent, const Gen1Model& model);

    const KR1BaseConfig& baseConfig() const { return m_base; }
    ShankChain& shank() { return m_shank; }

    /// Returns the ASIC's channel.
    int validate_and_remap_channel_index(int channel) const;
    static void checkSingleShank(int shank, const Origin& origin);

    /// The first half of opening.
    virtual void clearConfiguration();
    /// The second half: gets the ASIC running, and binds to its streams.
    virtual void start();
    /// Initialize()'s step that takes the channels and the digital part out of reset.
    virtual void releaseResets();
    /// What the chain test shifts through the shank, if it tests that chain.
    virtual std::optional<BitVector> shankTestImage() const { return std::nullopt; }

    /// The two texts begin the line of either outcome.
    void detectProbe(std::string_view absent, std::string_view present) const;
    void bindBothBands();
    /// CAL_MOD and the test registers behind it.
    void clearTestRegisters();
    selftest::PatternSource patternSource();

private:
    void bringUp() final;
    void writeModeRegister(std::uint8_t reg, std::uint8_t value, std::string_view announcement);
    void setDefaultChannelSettings();

    int settingsChannel(int channel) const;
    void updateconfigurationbits();
    void reportReferences(const ReferenceReport& report) const;
    void shiftIn(gen1::Chain chain, ConstBytes image);

    void setADCCalibration(int adc, const ADCCalibrationRecord& record);
    /// The factors of one band of a gain file's row, unless one of them cannot reach a register.
    GainCorrectionEntry::Factors
    checkedGains(const Origin& reader, int electrode, const char* band,
                 const std::array<SpelledNumber, KR1BaseConfig::kGainCodeCount>& row) const;
    GainCorrectionEntry gainCorrectionOf(int channel) const;
    void pushGainCorrection();
    void setOffsetCorrection();

    std::optional<int> queueIndex(streamsource_t source, const char* operation) const final;

    Gen1Model m_model;
    KR1BaseConfig m_base;
    ShankChain m_shank;
    std::vector<GainCorrectionEntry> m_gainCorrections; ///< by electrode
    std::array<ADCOffsetEntry, KR1BaseConfig::kADCCount> m_adcOffsets;
};

} // namespace Karvelonite

#pragma once

#include "probe/gen2/registers.h"
#include "probe/gen2/srchain.h"
#include "probe/streamingprobe.h"

#include <functional>
#include <vector>

namespace Karvelonite {

/// The values that set one second-generation family apart.
struct Gen2Family
{
    /// What stands around a refused value in its error line.
    struct Refusal
    {
        const char* before;
        const char* after = "";
    };

    struct Wording
    {
        const char* channelCheck = "validate_channel";
        Refusal channel{"Invalid channel: ", " (index out of bound)"};
        Refusal opMode{"Invalid opmode: "};
        Refusal calMode{"Invalid calibration mode: "};
        const char* chainFailure = "read-back failed";
    };

    const char* className;
    PSBDecoderType decoder;
    int asicCount;
    gen2::ChainPort chainPort;
    Wording wording;
};

enum class ChainCheck
{
    none,
    readBack, ///< the image is shifted in once more, and must come out unchanged
    strict,   ///< moreover, it must not have come out before it went in
};

/// What all second-generation probes share: the channels' configuration, which stays in memory
/// until it is committed, and the register protocol of their ASICs.
class gen2probe : public streamingprobe
{
public:
    void Initialize() override;
    void SetStdb(int channel, bool standby) override;
    void setOpMode(probe_opmode_t mode) override;
    void setCalMode(testinputmode_t mode) override;
    void setTestSignal(bool on) override;
    void readGainCalibration(std::istream& rows, const CalibrationHeader& header) override;

    const Gen2Family& family() const { return m_family; }
    int channelCount() const { return static_cast<int>(m_channels.size()); }

    /// The registers of one of the family's `asicCount` ASICs.
    virtual const i2cbusdevice& asic(int /*index*/) { return device(); }
    void writeRegisterAllBases(std::uint8_t reg, std::uint8_t value);
    /// CAL_MOD and the test registers behind it.
    void clearTestRegisters();

    /// Shifts `chain` into register `reg` of an ASIC. `number` names it in messages.
    void writeSRChain(int asicIndex, std::uint8_t reg, const SRChainBase& chain, int number,
                      ChainCheck check);

protected:
    /// `family` must outlive the probe.
    gen2probe(flex& parent, std::optional<i2cbusdevice> device, const Gen2Family& family);

    /// Never fails: a probe that has been pulled out can still be closed.
    void OnClose() override;
    void shutDown() override;

    /// Whether Initialize() puts this channel on bank A.
    virtual bool hasDefaultElectrode(int /*channel*/) const { return true; }
    /// The last step of Initialize().
    virtual void announceReady();
    /// Adds to the chains whatever the internal reference needs on the shanks.
    virtual void connectInternalReference(gen2::Chains& /*chains*/) const {}
    virtual void logChainStatus(const Origin& origin, int number, std::uint8_t status) const = 0;

    /// The first steps of bringUp().
    void selectDecoder();
    void resetGains();

    /// For the ASICs of the 2B and 2C probes.
    void restartBases();
    void writeSyncPattern(const SyncPattern& pattern);

    void validate_channel(int channel) const;
    /// The 2B and 2C probes know the internal reference as REF_INT_ALT.
    void validate_reference(channelreference_t type) const;
    std::uint8_t testInputBits(testinputmode_t mode) const;

    /// The caller has checked the values.
    void storeElectrode(int channel, ElectrodeSelection electrode);
    void storeReference(int channel, ReferenceSelection reference);
    std::span<const ChannelConfig> channels() const { return m_channels; }

    void uploadConfiguration(const gen2::Wiring& wiring, bool readCheck);

    /// Hands each row's channel and factor, with the sign that the global parameter asks for, to
    /// `take`. A channel that the probe lacks, or a factor that the basestation's register cannot
    /// hold, ends the reading with a refusal; the rows before it have been taken.
    void readGainRows(std::istream& rows, const std::function<void(int, double)>& take) const;

private:
    void resetChannel(int channel);
    bool matchesWhateverWentBefore(const i2cbusdevice& target, std::uint8_t reg,
                                   ConstBytes image) const;
    void shiftIn(const i2cbusdevice& target, std::uint8_t reg, ConstBytes image) const;

    template <typename Value>
    [[noreturn]] void refuse(KR_ErrorCode code, const char* function,
                             const Gen2Family::Refusal& text, Value value) const
    {
        Origin{m_family.className, function}.fail(code, text.before, value, text.after);
    }

    const Gen2Family& m_family;
    std::vector<ChannelConfig> m_channels;
};

} // namespace Karvelonite

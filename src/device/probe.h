#pragma once

#include "bus/i2cbus.h"
#include "core/calibration.h"
#include "core/krobject.h"
#include "device/psb.h"

#include <atomic>
#include <optional>
#include <string>

namespace Karvelonite {

class basestation;
class bscport;
class flex;
class headstage;

struct ElectrodeSelection
{
    int shank;
    std::uint32_t banks; ///< electrodebanks_t bits; none disconnects the channel
};

struct ReferenceSelection
{
    channelreference_t type;
    int shank;
};

struct GainCodes
{
    int ap;
    int lfp;
};

/// What the continuous check of the bus pattern shares with the thread that watches it.
struct PatternCheck
{
    std::atomic<bool> run = false; ///< set by the check; clear it to end the check
    std::atomic<bool> done = false;
    std::atomic<std::uint32_t> errors = 0;
};

/// Everything that can be asked of a probe. What a driver does not override is refused with
/// NOTSUPPORTED.
class probe : public krobject
{
public:
    static constexpr int kChannelCount = 384;

    /// A probe that answers at `address` on its flex's bus.
    probe(flex& parent, std::uint8_t address);
    probe(flex& parent, std::optional<i2cbusdevice> device);

    flex& getFlex() const { return m_flex; }
    headstage& GetHeadstage() const;
    bscport& GetPort() const;
    basestation& GetBasestation() const;
    bool IsEmulated() const;
    /// Only for a probe that was given one.
    const i2cbusdevice& device() const { return m_device.value(); } // NOLINT(*-optional-access)

    HardwareID GetHardwareID();
    virtual std::uint64_t GetSerialNumber();
    virtual int GetChannelCount() const { return kChannelCount; }

    virtual void Initialize();
    virtual void CommitConfiguration(bool readCheck);
    virtual void BindElectrode(int channel, ElectrodeSelection electrode);
    virtual void selectElectrodeGroup(int group, int bank);
    virtual void selectElectrodeGroupMask(int group, electrodebanks_t banks);
    virtual void selectColumnPattern(columnpattern_t pattern);
    virtual void SetReference(int channel, ReferenceSelection reference,
                              std::uint32_t internalBanks);
    virtual void SetGain(int channel, int apGain, int lfpGain);
    virtual GainCodes GetGain(int channel);
    virtual void SetAPCornerFrequency(int channel, bool filter);
    virtual void SetStdb(int channel, bool standby);

    virtual void setTestSignal(bool on);
    virtual void setOpMode(probe_opmode_t mode);
    virtual void setCalMode(testinputmode_t mode);
    virtual void setSyncPattern(const SyncPattern& pattern);
    virtual SyncPattern getSyncPattern();

    /// `rows` stands behind the header line.
    virtual void readADCCalibration(std::istream& rows, const CalibrationHeader& header);
    virtual void readGainCalibration(std::istream& rows, const CalibrationHeader& header);

    virtual std::optional<std::uint8_t> TryGetStreamSourceID(streamsource_t source);
    /// Never waits; returns the number of packets taken. `info` and `samples` may be null.
    virtual int ReadPackets(streamsource_t source, PacketInfo* info, std::int16_t* samples,
                            int channels, int maxPackets);
    /// Either output may be null.
    virtual void GetFifoStatus(streamsource_t source, int* filled, int* free);

    // A self-test passes by returning and fails by throwing.
    virtual void bist_HeartBeat();
    virtual void bist_I2CMM();
    virtual void bist_SRChain();
    virtual void bist_PSB();
    virtual void bist_Noise();
    virtual void bist_Signal();
    virtual void PSBPatternCheckWorker(PatternCheck& check);

protected:
    /// Both stop the basestation's stream.
    bool OnOpen() override;
    void OnClose() override;

    /// Accepts the external, tip and internal references, and none.
    static void validatereference(channelreference_t type);

private:
    flex& m_flex;
    std::optional<i2cbusdevice> m_device;
};

/// A probe whose product number has no driver. It can only tell its identity.
class probe_unknown final : public probe
{
public:
    explicit probe_unknown(flex& parent) : probe(parent, std::uint8_t{0xE0}) {}
};

void loadADCCalibrationFile(probe& target, const char* fileName);
void loadGainCalibrationFile(probe& target, const char* fileName);

/// "A/C", or "none".
std::string FormatBankMask(std::uint32_t banks);
/// The letter of one bank's bit; "None" for no bit and "???" for anything else.
std::string FormatBank(std::uint32_t bank);

} // namespace Karvelonite

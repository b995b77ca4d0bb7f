#pragma once

#include "bus/gmsllink.h"
#include "core/krobject.h"
#include "device/emulation.h"
#include "device/headstageinfo.h"
#include "device/psb.h"

#include <functional>
#include <memory>

namespace Karvelonite {

class basestation;
class headstage;

/// One serializer link from a basestation to a headstage. Finds that headstage, and owns it until
/// the port closes. What a platform does not override is refused with NOTSUPPORTED.
class bscport : public krobject
{
public:
    using IdentityFilter = std::function<bool(const HardwareID&)>;

    static constexpr std::uint32_t kControlChannelBaud = 244'000;

    bscport(basestation& station, std::shared_ptr<dev_uart> uart, int index);
    ~bscport() override;

    basestation& getBasestation() const { return m_basestation; }
    int index() const { return m_index; }
    int number() const { return m_index + 1; }

    drv_GMSL_max927x_link& link() { return m_link; }
    /// The control channel, which reaches every I2C chip on the headstage.
    std::shared_ptr<i2cbus> bus() { return m_link.channel(); }

    /// The headstage, detected now if need be. Without one it fails with NO_LINK.
    headstage& getHeadStage();
    /// The same, with null for none.
    headstage* detectHeadStage();
    /// The same, for a headstage whose identity passes `filter`.
    headstage* DetectHeadStageFiltered(const IdentityFilter& filter);
    /// The second half of detection: brings up the link and creates the driver for `info`.
    headstage* TryGetHeadStage(const HeadstageInfo& info);
    /// Null unless it has been detected.
    headstage* attachedHeadStage() const { return m_headstage.get(); }

    /// From now on, closing either port closes both.
    void LinkPairedPort(bscport& other);

    kr_datamode_t dataMode() const { return m_dataMode; }
    /// Touches the hardware only if the mode is a new one.
    void changeDataMode(kr_datamode_t mode);
    virtual bool isADCMode() const = 0;
    virtual bool IsPackedEnabled();
    virtual void EnableScaling(bool enable);
    virtual void setPSBDecoder(PSBDecoderType decoder) = 0;
    virtual std::uint32_t readPSB();
    virtual void setSyncPattern(const SyncPattern& pattern);
    virtual SyncPattern getSyncPattern();
    virtual void enableIMU(bool enable);

    virtual void SetHeadstageVoltage(double volts);
    virtual double GetHeadstageVoltage();
    virtual void SetStartupVoltage(const headstage& attached);
    virtual void SetStreamingVoltage(const headstage& attached);

    PortEmulationMode emulationMode() const { return m_emulationMode; }
    bool isEmulated() const { return m_emulationMode != PortEmulationMode::none; }
    void setEmulationMode(PortEmulationMode mode);

    void bist_StartPRBS();
    /// Both return the link's error count.
    int bist_StopPRBS();
    int bist_ReadPRBS();

protected:
    bool OnOpen() override;
    void OnClose() override;

    /// Tells whether the port took the mode.
    virtual bool setDataMode(kr_datamode_t mode) = 0;

private:
    std::optional<HeadstageInfo> TryDetectHeadstage();
    /// Returns the port that followed this one, if there was another.
    bscport* leaveRing();

    basestation& m_basestation;
    int m_index;
    drv_GMSL_max927x_link m_link;
    std::unique_ptr<headstage> m_headstage;
    kr_datamode_t m_dataMode = DATAMODE_OFF;
    PortEmulationMode m_emulationMode = PortEmulationMode::none;
    bscport* m_nextPaired = this;
    bscport* m_previousPaired = this;
};

/// "port( 2.1)"
std::ostream& operator<<(std::ostream& stream, const bscport& port);

} // namespace Karvelonite

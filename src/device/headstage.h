#pragma once

#include "core/krobject.h"
#include "device/headstageinfo.h"
#include "device/imuprobe.h"

#include <array>
#include <memory>

namespace Karvelonite {

class flex;

/// The board at the far end of a port's link. Owns the flex in each of its docks.
class headstage : public krobject, public NonVolatileStore<HardwareID>
{
public:
    static constexpr int kMostDocks = 2;

    explicit headstage(const HeadstageInfo& info);
    ~headstage() override;

    bscport& getPort() const { return m_port; }

    /// The identity that was read at detection, or after the last Store().
    HardwareID Load() override { return m_hardwareID; }
    void Store(const HardwareID& id) override;
    std::uint64_t getSerialNumber() const { return m_hardwareID.serialNumber; }
    virtual void bist_EEPROM();

    virtual int getDockCount() const = 0;
    /// Creates the flex when it is first asked for; null for an empty dock. `dock` counts from 0.
    flex* tryGetFlex(int dock);
    /// The same, failing with NO_FLEX for an empty dock.
    flex& getFlex(int dock);
    void DeleteFlex(int dock);

    virtual double getStartupVoltage() const { return 4.5; }
    virtual double getStreamingVoltage() const { return 4.5; }

    /// Touches the hardware only if the LED is not in that state already.
    void switchLED(bool on);

    /// Drives the reset line of this port's probes.
    void setREC_NRESET(bool released);
    /// Whether the application may drive that line too.
    virtual bool offersResetLine() const { return true; }

    bool detectIMU();
    /// Fails with NO_IMU if there is no motion sensor.
    IMUProbe& getIMUProbe();
    void enableIMU(bool enable);
    bool isIMUEnabled() const { return m_imuEnabled; }

protected:
    bool OnOpen() override;
    void OnClose() override;

    /// Null for an empty dock.
    virtual std::unique_ptr<flex> TryCreateFlex(int dock) = 0;
    virtual bool supportsIMU() const { return false; }
    /// False if there is no LED to switch.
    virtual bool setLEDState(bool /*on*/) { return false; }

    /// One attempt at the LED of those headstages that have it on a serializer pin.
    void driveLEDPin(bool on);
    void unbindIMU();

private:
    bscport& m_port;
    HardwareID m_hardwareID;
    HeadstageEepromLayout m_layout;
    std::shared_ptr<EEPROM> m_eeprom;
    IMUProbe m_imu;
    std::array<std::unique_ptr<flex>, kMostDocks> m_flexes;
    bool m_ledOn = false;
    bool m_imuEnabled = false;
    bool m_imuDetected = false;
};

/// A headstage whose product number has no driver. It has no docks, but can be given an identity.
class UnknownHeadstage final : public headstage
{
public:
    using headstage::headstage;

    int getDockCount() const override { return 0; }

private:
    bool OnOpen() override;
    std::unique_ptr<flex> TryCreateFlex(int dock) override;
};

std::unique_ptr<headstage> CreateUnknownHeadstage(const HeadstageInfo& info);

} // namespace Karvelonite

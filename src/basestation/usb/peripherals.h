#pragma once

#include "basestation/common/cablesense.h"
#include "basestation/common/headstagesupply.h"
#include "basestation/usb/registers.h"
#include "bus/cat24c04.h"
#include "bus/pca9654.h"

#include <array>

namespace Karvelonite {

/// The voltages that the USB box measures.
enum class BoxMonitor
{
    VMON_1V35,
    ENC_1V8_DIG,
    ENC_3V3_DIG,
    ENC_2V5_DIG,
    VMON_1V2,
    VMON_2V9,
    VMON_1V0,
    VMAIN,
    VP6V_DCDC,
    VP6V_HS_DCDC,
    VPP15_DCDC,
    VPN15_DCDC,
    ANALOG_V5,
    ANALOG_V3v3,
    VDD_DAC_ANALOG,
    VSS_DAC_ANALOG,
    VP_HS0,
    VP_HS1,
    DIG_2V5,
    USB_SBU1_0,
    USB_SBU2_0,
    USB_SBU1_1,
    USB_SBU2_1,
};

/// The chips on the USB box's own I2C bus. Ports are counted from 0.
class BoxPeripherals
{
public:
    explicit BoxPeripherals(std::shared_ptr<regIO> io);

    const std::shared_ptr<i2cbus>& bus() const { return m_bus; }
    EEPROM& identityEeprom() { return m_eeprom; }

    /// 0 if the chip that knows it is missing.
    int readBoardVersion() const;
    /// Starts the monitors, with every headstage supply off. What is missing is only logged.
    void InitDevices();
    /// Drops every supply, deserializer and cable switch at once.
    void switchAllOff() const;

    double ReadMonitorVoltage(BoxMonitor monitor) const;

    std::optional<CableSide> DetectCable(int port, const Origin& origin) const;
    /// Connects the side on which the cable is plugged in, and powers it.
    void ConfigureCable(int port, CableSide side, double volts);
    HeadstageRegulator& regulator(int port) { return m_regulators.at(port); }

private:
    class Regulator final : public HeadstageRegulator
    {
    public:
        Regulator(BoxPeripherals& board, int port);

    private:
        bool isEnabled() override;
        void setEnabled(bool enable) override;
        std::uint32_t readCode() override;
        void writeCode(std::uint16_t code) override;
        double measure() override;

        std::uint8_t dacCommand() const;

        BoxPeripherals& m_board;
        int m_port;
    };

    void WaitForVMainDetected() const;

    std::shared_ptr<i2cbus> m_bus;
    MonitorBank m_monitors;
    drv_pca9654 m_inputs;
    drv_pca9654 m_outputs;
    drv_cat24c04 m_eeprom;
    i2cbusdevice m_supplyDac;
    std::array<Regulator, kBoxPorts> m_regulators{{{*this, 0}, {*this, 1}}};
};

} // namespace Karvelonite

#pragma once

#include "basestation/common/fpgaport.h"
#include "basestation/usb/peripherals.h"

namespace Karvelonite {

/// A port of the USB box. It opens only with a cable, and powers the headstage while it is open.
class port_dorvak final : public FpgaPort
{
public:
    port_dorvak(basestation& box, BoxPeripherals& peripherals, int index);

    void enableIMU(bool enable) override;

    /// A closed port keeps the voltage for its next open.
    void SetHeadstageVoltage(double volts) override;
    /// The set-point, not a measurement.
    double GetHeadstageVoltage() override;
    void SetStartupVoltage(const headstage& attached) override;
    void SetStreamingVoltage(const headstage& attached) override;

private:
    bool OnOpen() override;
    void OnClose() override;

    void powerOff();
    HeadstageRegulator& regulator() const { return m_peripherals.regulator(index()); }

    BoxPeripherals& m_peripherals;
    double m_volts = kDefaultHeadstageVolts;
};

} // namespace Karvelonite

/*
 * Opens, powers and closes one port of the box. Opening looks for a cable, powers its side at
 * m_volts and then runs the common opening; an emulated port skips cable and supply. Closing ends
 * with the supply, and sets m_volts back to the default, so a voltage chosen for one session does
 * not carry over to the next.
 */
#include "basestation/usb/port.h"

#include "basestation/common/everystep.h"
#include "core/scopeexit.h"
#include "device/basestation.h"
#include "device/headstage.h"

namespace Karvelonite {
namespace {

constexpr PortModel kModel{.className = "port_dorvak",
                           .decoders = kMultiprobeDecoders,
                           .packsInADCMode = true,
                           .hasSyncPattern = true};

constexpr double kLowestVolts = 1.2;
constexpr double kHighestVolts = 5.0;

} // namespace

port_dorvak::port_dorvak(basestation& box, BoxPeripherals& peripherals, int index)
    : FpgaPort(box, index, kModel), m_peripherals(peripherals)
{}

bool port_dorvak::OnOpen()
{
    here().trace("Opening port ", getBasestation().slot(), ".", number());
    setSyncPattern({});
    if (isEmulated())
        return bscport::OnOpen();

    const std::optional<CableSide> side = m_peripherals.DetectCable(index(), here());
    if (!side)
        return false;
    // Set up before the power goes on, so that an exception while powering or in the common
    // opening does not leave the headstage supplied.
    const ScopeFailure undo{[this] { regulator().switchOffRegardless(); }};
    m_peripherals.ConfigureCable(index(), *side, m_volts);
    return bscport::OnOpen();
}

void port_dorvak::OnClose()
{
    here().trace("Closing port ", getBasestation().slot(), ".", number());
    runEveryStep([this] { bscport::OnClose(); }, [this] { forgetOperationMode(); },
                 [this] { clearControlRegister(); }, [this] { powerOff(); });
}

void port_dorvak::powerOff()
{
    m_volts = kDefaultHeadstageVolts;
    // If the orderly switch-off throws, the supply is still cut by the direct route.
    const ScopeFailure anyway{[this] { regulator().switchOffRegardless(); }};
    regulator().setHSLDO(0, false);
}

void port_dorvak::enableIMU(bool enable)
{
    io().modify(boxreg::imuStreaming + reg::ofPort(index()), enable);
}

void port_dorvak::SetHeadstageVoltage(double volts)
{
    if (asksForDefaultVoltage(volts)) {
        m_volts = kDefaultHeadstageVolts;
    } else {
        // Checked before it is stored, so a refused voltage leaves the one for the next open as it
        // was.
        checkHeadstageVoltage(volts, kLowestVolts, kHighestVolts, here());
        m_volts = volts;
    }
    if (isOpen())
        regulator().setHSLDO(volts, true);
}

double port_dorvak::GetHeadstageVoltage()
{
    // Asks the regulator and not m_volts, which may hold a voltage that waits for the next open.
    return regulator().setPoint();
}

void port_dorvak::SetStartupVoltage(const headstage& attached)
{
    // Goes through the same range check, and the same handling of a closed port, as a voltage set
    // by the user.
    SetHeadstageVoltage(attached.getStartupVoltage());
}

void port_dorvak::SetStreamingVoltage(const headstage& attached)
{
    SetHeadstageVoltage(attached.getStreamingVoltage());
}

} // namespace Karvelonite

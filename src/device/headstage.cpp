/*
 * Runs the board at the end of a port: its LED, its stored identity, its motion sensor and the
 * flexes in its docks. Opening switches the LED on; closing switches it off and then unbinds the
 * sensor from the stream. Flexes are created on first request and kept until DeleteFlex or
 * destruction. UnknownHeadstage reports no docks, so it can be opened and given an identity, but a
 * request for a flex fails.
 */
#include "device/headstage.h"

#include "bus/eeprom.h"
#include "core/numeric.h"
#include "core/scopeexit.h"
#include "device/basestation.h"
#include "device/bscport.h"
#include "device/flex.h"

namespace Karvelonite {
namespace {

void checkDock(int dock, int dockCount, const Origin& origin)
{
    if (dock < 0 || dock >= dockCount)
        origin.fail(WRONG_DOCK_ID, "Dock ID out of range: ", numberOf(dock), " > ", dockCount);
}

} // namespace

headstage::headstage(const HeadstageInfo& info)
    : krobject(info.port),
      m_port(*info.port),
      m_hardwareID(info.hardwareID),
      m_layout(info.layout),
      m_eeprom(info.eeprom),
      m_imu(*info.port)
{}

headstage::~headstage() = default;

bool headstage::OnOpen()
{
    here().trace("set headstage LED On");
    switchLED(true);
    return true;
}

void headstage::OnClose()
{
    // Runs on leaving the scope, so the sensor is unbound even if switching the LED off throws.
    const ScopeExit whateverTheLEDDoes{[this] { unbindIMU(); }};
    here().trace("set headstage LED Off");
    switchLED(false);
}

void headstage::Store(const HardwareID& id)
{
    if (!m_eeprom) {
        here().warning("No Headstage EEPROM detected. Store operation failed");
        return;
    }
    WriteHardwareIDByLayout(*m_eeprom, m_layout, id);
    // Read back rather than copied from `id`, so Load() reports what the EEPROM now holds.
    m_hardwareID = ReadHardwareIDByLayout(*m_eeprom, m_layout);
}

void headstage::bist_EEPROM()
{
    open();
    if (!m_eeprom || !m_eeprom->Detect(1))
        fail(BIST_ERROR, "Headstage EEPROM not detected");
    if (!passesWriteTest(*m_eeprom))
        fail(BIST_ERROR, "Headstage EEPROM read/write bist failed");
}

// With one dock, a wrong number is redirected to dock 0; otherwise it fails, so dock 2 on a
// two-dock board gives WRONG_DOCK_ID. An empty dock is not remembered and is tried again on the
// next call. getDockCount() must not exceed kMostDocks, the size of m_flexes.
flex* headstage::tryGetFlex(int dock)
{
    const int dockCount = getDockCount();
    if (dockCount == 1 && dock != 0) {
        here().warning("dock ID was ", numberOf(dock),
                       ". Headstage only supports 1 dock. Defaulting to dockID 1.");
        dock = 0;
    }
    checkDock(dock, dockCount, here());
    if (!m_flexes[dock])
        m_flexes[dock] = TryCreateFlex(dock);
    return m_flexes[dock].get();
}

flex& headstage::getFlex(int dock)
{
    flex* const docked = tryGetFlex(dock);
    if (!docked)
        fail(NO_FLEX, "no Flex detected at dock ", numberOf(dock));
    return *docked;
}

void headstage::DeleteFlex(int dock)
{
    // Checked against the array size, not getDockCount(), and without redirection: dock 1 of a
    // one-dock headstage is accepted and finds nothing to close.
    checkDock(dock, kMostDocks, here());
    if (m_flexes[dock])
        m_flexes[dock]->closeRegardless();
    m_flexes[dock].reset();
}

void headstage::switchLED(bool on)
{
    // m_ledOn follows only a successful switch, so a failed one is tried again at the next
    // request.
    if (on != m_ledOn && setLEDState(on))
        m_ledOn = on;
}

void headstage::driveLEDPin(bool on)
{
    constexpr unsigned kActiveLowLEDPin = 1;
    if (!m_port.isEmulated())
        m_port.link().serializer().setGPIO(kActiveLowLEDPin, !on);
}

void headstage::setREC_NRESET(bool released)
{
    m_port.getBasestation().setREC_NRESET(m_port.index(), released);
}

bool headstage::detectIMU()
{
    m_imuDetected = supportsIMU() && m_imu.detect();
    return m_imuDetected;
}

IMUProbe& headstage::getIMUProbe()
{
    if (!m_imuDetected && !detectIMU())
        fail(NO_IMU, "No IMU detected");
    return m_imu;
}

void headstage::enableIMU(bool enable)
{
    // The port polls the sensor over the control channel, which must be faster to keep up.
    constexpr std::uint32_t kBaudWithIMU = 312'500;

    if (!detectIMU())
        fail(NO_IMU, "Cannot enable IMU: no IMU detected");
    m_port.enableIMU(enable);
    if (enable) {
        m_port.bus()->setClockSpeed(kBaudWithIMU);
        m_imu.bind();
    } else {
        // The reverse of enabling: the binding goes first, then the clock returns to its normal
        // speed.
        m_imu.unbind();
        m_port.bus()->setClockSpeed(bscport::kControlChannelBaud);
    }
    m_imu.Reset();
    m_imuEnabled = enable;
}

void headstage::unbindIMU()
{
    if (!supportsIMU())
        return;
    Origin{"headstage::OnClose"}.trace("Unbind IMU data sink from stream");
    m_imu.unbind();
}

bool UnknownHeadstage::OnOpen()
{
    headstage::OnOpen();
    getPort().setPSBDecoder(PSBDecoderType::none);
    return true;
}

// tryGetFlex already fails on a dock count of 0, before it would call this.
std::unique_ptr<flex> UnknownHeadstage::TryCreateFlex(int)
{
    throw kr_exception{NOTSUPPORTED};
}

std::unique_ptr<headstage> CreateUnknownHeadstage(const HeadstageInfo& info)
{
    return std::make_unique<UnknownHeadstage>(info);
}

} // namespace Karvelonite

/*
 * Joins a headstage to the one probe in its dock. Supply and reset changes are passed on to the
 * probe, and its feeds are handed out as the headstage's own. The flex EEPROM belongs to the
 * headstage, so it keeps its contents when probes are swapped.
 */
#include "sim/headstage/singledock.h"

namespace sim {
namespace {

constexpr std::uint8_t kFlexEepromAddress = 0xA0;
constexpr int kActiveLowLedPin = 1;

} // namespace

SingleDockHeadstage::SingleDockHeadstage(const Identity& identity)
{
    burnLayout1(identity);
    m_flexEeprom.attachTo(chips(), kFlexEepromAddress);
    burnFlexIdentity({"KR3_FLEX_01"});
}

void SingleDockHeadstage::removeFlexEeprom()
{
    m_flexEeprom.detachFrom(chips(), kFlexEepromAddress);
}

void SingleDockHeadstage::burnFlexIdentity(const Identity& identity)
{
    m_flexEeprom.burnByte(10, identity.majorVersion);
    m_flexEeprom.burnByte(11, identity.minorVersion);
    m_flexEeprom.burnText(20, identity.productNumber, 20);
}

void SingleDockHeadstage::burnProbeIdentity(const Identity& identity)
{
    m_flexEeprom.burnNumber(0, identity.serialNumber);
    m_flexEeprom.burnText(40, identity.productNumber, 40);
}

bool SingleDockHeadstage::ledOn() const
{
    return powered() && !gpio(kActiveLowLedPin);
}

I2cDevice* SingleDockHeadstage::device(std::uint8_t address)
{
    // The docked probe goes first, so it hides a headstage chip at the same address.
    I2cDevice* const docked = m_probe ? m_probe->device(address) : nullptr;
    return docked ? docked : Headstage::device(address);
}

std::vector<Feed> SingleDockHeadstage::feeds() const
{
    return m_probe ? m_probe->feeds() : std::vector<Feed>{};
}

void SingleDockHeadstage::connect(std::shared_ptr<Probe> probe)
{
    // Others may still hold the old probe, so it must not stay powered once undocked.
    if (m_probe)
        m_probe->setPowered(false);
    m_probe = std::move(probe);
    driveDock();
}

void SingleDockHeadstage::driveDock()
{
    if (!m_probe)
        return;
    // Both states are passed on every time, so a probe docked late catches up with the headstage.
    m_probe->setPowered(powered());
    m_probe->setRecordingReleased(recordingReleased());
}

} // namespace sim

/*
 * Keeps the state of the board at the end of a cable, and turns levels set from outside into hook
 * calls for derived boards. setSupply() and setRecordingReleased() store the new level first and
 * call their hook only on a real change, so a hook can read the present state back from the
 * object.
 */
#include "sim/link/headstage.h"

#include <utility>

namespace sim {

Headstage::Headstage()
{
    m_serializer.gpios.onChange = [this](std::uint8_t levels) {
        // setSupply() resets the serializer after the voltage has dropped, so pin changes from
        // that reset stop here and onPower() alone reports the loss.
        if (powered())
            onGpios(levels);
    };
}

Eeprom& Headstage::fitEeprom(Eeprom::Type type, std::uint8_t address)
{
    // The old chip must leave the segment before the next line destroys it, at the address where
    // it was attached, which may not be the new one.
    if (m_eeprom)
        m_eeprom->detachFrom(m_chips, m_eepromAddress);
    m_eeprom = std::make_unique<Eeprom>(type);
    m_eeprom->attachTo(m_chips, address);
    m_eepromAddress = address;
    return *m_eeprom;
}

void Headstage::burnLayout1(const Identity& identity)
{
    Eeprom& chip = eeprom();
    // Fills bytes 2 to 9, between the versions and the serial number, so that nothing of an
    // earlier record remains there.
    const std::vector<std::uint8_t> erased(8, 0xFF);
    chip.burnByte(0, identity.majorVersion);
    chip.burnByte(1, identity.minorVersion);
    chip.burn(2, erased);
    chip.burnNumber(10, identity.serialNumber);
    chip.burnText(20, identity.productNumber, 20);
}

MotionSensor& Headstage::fitMotionSensor()
{
    MotionSensor& sensor = m_motionSensor.emplace();
    sensor.attachTo(m_chips);
    return sensor;
}

std::optional<Signal> Headstage::motionFeed() const
{
    return m_motionSensor ? std::optional{m_motionSensor->signal} : std::nullopt;
}

void Headstage::setSupply(double volts)
{
    const bool wasPowered = powered();
    m_supplyVolts = volts;
    // Only crossing 3.0 V counts: going from 5.0 to 3.0 changes nothing, going on to 2.9 switches
    // the board off.
    if (powered() == wasPowered)
        return;
    if (wasPowered) {
        m_serializer.reset();
        m_chips.reset();
    }
    onPower(powered());
}

const std::vector<Headstage::ResetEdge>& Headstage::recordResetLine()
{
    m_recordingResetLine = true;
    m_resetEdges.clear();
    return m_resetEdges;
}

void Headstage::setRecordingReleased(bool released)
{
    if (std::exchange(m_recordingReleased, released) == released)
        return;
    if (m_recordingResetLine)
        m_resetEdges.push_back({now(), released});
    onRecordingReleased(released);
}

} // namespace sim

#pragma once

#include "sim/chips/eeprom.h"
#include "sim/chips/i2c.h"
#include "sim/chips/motionsensor.h"
#include "sim/core/timeline.h"
#include "sim/link/probe.h"
#include "sim/link/serdes.h"

#include <memory>
#include <optional>
#include <vector>

namespace sim {

/// The far end of a cable: a serializer and the I2C segment behind it. As it stands it is a board
/// without docks, which is enough to be detected:
///
///     auto& headstage = port.plug(std::make_shared<Headstage>());
///     headstage.burnLayout2({"KRM_HS_95", 1234});
///
/// A real one derives from it, overrides device() and feeds() to reach its docks, and follows the
/// hooks. A board with two cables is two of these.
class Headstage
{
public:
    /// Below this the board is dead.
    static constexpr double kLowestSupplyVolts = 3.0;

    Headstage();
    Headstage(const Headstage&) = delete;
    Headstage& operator=(const Headstage&) = delete;
    virtual ~Headstage() = default;

    /// Fits an erased identity EEPROM, in place of the one that was there.
    Eeprom& fitEeprom(Eeprom::Type type = Eeprom::Type::cat24c04, std::uint8_t address = 0xA4);
    /// A board without one gets the default of fitEeprom().
    Eeprom& eeprom() { return m_eeprom ? *m_eeprom : fitEeprom(); }
    /// The versions at 0, the serial number at 10, and 20 characters at 20.
    void burnLayout1(const Identity& identity);
    /// The whole record at 0.
    void burnLayout2(const Identity& identity) { eeprom().burn(0, identity.record()); }

    /// A board has none until this is called.
    MotionSensor& fitMotionSensor();

    /// The chips on the board itself. They are reset when it loses power.
    I2cSegment& chips() { return m_chips; }
    Serializer& serializer() { return m_serializer; }
    const Serializer& serializer() const { return m_serializer; }

    double supplyVolts() const { return m_supplyVolts; }
    bool powered() const { return m_supplyVolts >= kLowestSupplyVolts; }
    /// Whether a serializer GPIO, 1 to 5, is driven high.
    bool gpio(int pin) const { return powered() && m_serializer.gpios.high(pin); }
    /// REC_NRESET.
    bool recordingReleased() const { return m_recordingReleased; }

    /// A change of REC_NRESET.
    struct ResetEdge
    {
        Time at;
        bool released = false;

        friend bool operator==(const ResetEdge&, const ResetEdge&) = default;
    };
    /// Starts a fresh record of the changes of REC_NRESET, and returns it.
    const std::vector<ResetEdge>& recordResetLine();

    /// Driven by the port.
    void setSupply(double volts);
    void setRecordingReleased(bool released);

    // The port asks the following only of a powered board.

    /// Who has this address just now: override to add the dock that the multiplexer selects.
    virtual I2cDevice* device(std::uint8_t address) { return m_chips.find(address); }
    /// Without a clock at the serializer's input there is a control channel, but no lock.
    virtual bool hasClock() const { return true; }
    virtual std::vector<Feed> feeds() const { return {}; }
    /// The samples of the motion sensor, if the board has one.
    std::optional<Signal> motionFeed() const;
    /// One look at the probe's serial bus; bit 15 is Sync.
    virtual std::uint32_t psbWord() { return 0; }

protected:
    // Each is called after its line has changed.

    /// By the time of "off", the serializer and the chips have been reset.
    virtual void onPower(bool /*on*/) {}
    /// Bit n is GPIO n. Only while powered: take the levels at power-up from gpio().
    virtual void onGpios(std::uint8_t /*levels*/) {}
    virtual void onRecordingReleased(bool /*released*/) {}

private:
    Serializer m_serializer;
    I2cSegment m_chips;
    std::unique_ptr<Eeprom> m_eeprom;
    std::uint8_t m_eepromAddress = 0;
    std::optional<MotionSensor> m_motionSensor;
    double m_supplyVolts = 0;
    bool m_recordingReleased = false;
    std::vector<ResetEdge> m_resetEdges;
    bool m_recordingResetLine = false;
};

} // namespace sim

#pragma once

#include "sim/chips/i2c.h"
#include "sim/stream/signal.h"

#include <vector>

namespace sim {

/// The codes in bits 3-1 of a port's control register. With `off`, REC_NRESET is held low.
enum class Decoder
{
    off = 0,
    kr1 = 1,
    qel = 2, ///< in ADC mode the port takes such a feed with `kr1`
    kr2m = 3,
    kr2m2b = 5,
    kr2m2c = 6,
};

/// Samples on their way to a port, which makes a lane of them if its decoder fits.
struct Feed
{
    int source = 0; ///< 0 to 3: the band, dock or base; added to the port's first source ID
    Decoder decoder = Decoder::off;
    int adcCount = 0; ///< how many channels are left in ADC mode
    Signal signal;
};

/// What sits in a dock: a flex with its probe. A probe attaches its EEPROM and its ASIC to chips()
/// and overrides feeds(); the headstage drives the three lines.
class Probe
{
public:
    Probe() = default;
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    virtual ~Probe() = default;

    I2cSegment& chips() { return m_chips; }
    /// Nothing answers without power.
    I2cDevice* device(std::uint8_t address) { return m_powered ? m_chips.find(address) : nullptr; }

    /// Losing power resets the chips.
    void setPowered(bool powered);
    /// A pulse on NRST: resets the chips.
    void reset() { m_chips.reset(); }
    /// REC_NRESET.
    void setRecordingReleased(bool released);

    bool powered() const { return m_powered; }
    bool recordingReleased() const { return m_recordingReleased; }

    /// What the probe converts just now, with sources counted from 0. A headstage asks only a
    /// powered probe, and adds the dock to the source where docks share a port.
    virtual std::vector<Feed> feeds() const { return {}; }
    /// PCLK, for the headstages that have no clock of their own.
    virtual bool givesClock() const { return true; }
    /// One look at the probe's serial bus; bit 15 is Sync.
    virtual std::uint32_t psbWord() { return 0; }

protected:
    /// Called after the line has changed.
    virtual void onRecordingReleased(bool /*released*/) {}

private:
    I2cSegment m_chips;
    bool m_powered = false;
    bool m_recordingReleased = false;
};

} // namespace sim

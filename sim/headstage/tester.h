#pragma once

#include "sim/core/timeline.h"
#include "sim/link/probe.h"

#include <optional>

namespace sim {

/// The board that is docked in a probe's place to test a first-generation headstage. Its public
/// values are what it finds on that headstage, and start out as those of a good one.
class HeadstageTester final : public Probe, private I2cDevice
{
public:
    static constexpr std::uint8_t kMajorVersion = 2;
    static constexpr std::uint8_t kMinorVersion = 7;

    HeadstageTester();

    // In millivolts, as the converter sees them.
    int vdda1V2 = 600;
    int vdda1V8 = 900;
    int vddd1V2 = 601;
    int vddd1V8 = 901;
    int mclkHigh = 550;
    int mclkLow = 1200;
    int oscillatorSwing = 12;
    int stoppedOscillatorSwing = 2;

    int oscillatorHertz = 1000;
    Time measuringTime = 150ms;

    /// Faults on the probe's serial bus, with a bit for each data line and then one for Sync.
    std::uint8_t linesStuckLow = 0;
    std::uint8_t linesStuckHigh = 0;
    std::uint8_t linesShorted = 0; ///< to one another

    std::uint8_t echoBitsStuckLow = 0;
    bool nrstStuckLow = false;
    std::optional<bool> recordingResetStuckAt;
    /// The link loses its lock when the tester takes over the clock.
    bool psbClockBroken = false;

    bool givesClock() const override { return !(psbClockBroken && m_state.psbClockEnabled); }
    std::uint32_t psbWord() override;

private:
    struct Reading
    {
        int average = 0;
        int swing = 0;
        int hertz = 0;
    };

    struct State
    {
        bool psbClockEnabled = false;
        bool oscillatorStopped = true;
        std::uint8_t lines = 0;
        std::uint8_t echo = 0;
        std::uint8_t resetFlags = 0;
        Reading reading;
        Time busyUntil = Time::min();
    };

    void write(ConstBytes message) override;
    void read(Bytes message) override;
    void reset() override { m_state = {}; }

    void latchResetLines();
    void startMeasuring(int channel);
    bool busy() const { return now() < m_state.busyUntil; }

    State m_state;
};

} // namespace sim

#pragma once

#include "sim/chips/i2c.h"
#include "sim/stream/signal.h"

#include <deque>

namespace sim {

/// The motion sensor of a headstage: its settings, its samples and its firmware-update interface.
class MotionSensor final : public RegisterChip
{
public:
    /// Takes and gives plain bytes. What was written comes back, and after it 0xFF.
    class UpdateInterface final : public I2cDevice
    {
    public:
        void write(ConstBytes message) override;
        void read(Bytes message) override;
        void reset() override { pending.clear(); }

        std::deque<std::uint8_t> pending;
    };

    MotionSensor();

    /// At 0x2E, with the update interface at 0x2C.
    void attachTo(I2cSegment& segment);

    int accelerometerDivider() const;
    int gyroscopeDivider() const;
    /// 0 to 3.
    int accelerometerScale() const;
    int gyroscopeScale() const;

    std::uint8_t timeBaseCorrection = 0;
    /// A packet holds 13 words.
    Signal signal{.bits = 16, .channels = 13, .packetsPerSecond = 500, .waveform = Recording{0xC0}};
    UpdateInterface update;

private:
    std::uint8_t onRead(std::uint8_t reg) override;
    void onWrite(std::uint8_t reg, std::uint8_t value) override;
    int scaleIn(std::uint8_t reg) const;
};

} // namespace sim

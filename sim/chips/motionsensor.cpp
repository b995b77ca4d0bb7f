/*
 * Simulates a register chip whose settings arrive over I2C and come out again as plain numbers.
 * Bus accesses pass through RegisterChip to onRead and onWrite here, while the getters use peek
 * and so bypass both hooks. The update interface is a second I2C device with its own address and
 * shares no state with the registers.
 */
#include "sim/chips/motionsensor.h"

#include "sim/core/violation.h"

namespace sim {
namespace {

constexpr std::uint8_t kAccelerometerDividerHigh = 2;
constexpr std::uint8_t kAccelerometerDividerLow = 3;
constexpr std::uint8_t kAccelerometerScale = 4;
constexpr std::uint8_t kGyroscopeDivider = 5;
constexpr std::uint8_t kGyroscopeScale = 6;
constexpr std::uint8_t kTimeBaseCorrection = 9;

/// A scale has one bit in each nibble.
constexpr std::uint8_t kScaleLow = 0x01;
constexpr std::uint8_t kScaleHigh = 0x10;

} // namespace

MotionSensor::MotionSensor() : RegisterChip("motion sensor")
{
    for (std::uint8_t reg = kAccelerometerDividerHigh; reg <= kGyroscopeScale; ++reg)
        define(reg);
    // The stored 0 is not what the bus sees, because onRead answers from the timeBaseCorrection
    // field.
    define(kTimeBaseCorrection, 0, Access::readOnly);
}

// The segment keeps bare pointers to this object and its update member, so both must outlive their
// use there.
void MotionSensor::attachTo(I2cSegment& segment)
{
    segment.attach(0x2E, *this);
    segment.attach(0x2C, update);
}

int MotionSensor::accelerometerDivider() const
{
    // High byte first: 1 and 44 give 1 * 256 + 44 = 300.
    return peek(kAccelerometerDividerHigh) * 256 + peek(kAccelerometerDividerLow);
}

int MotionSensor::gyroscopeDivider() const
{
    return peek(kGyroscopeDivider);
}

int MotionSensor::accelerometerScale() const
{
    return scaleIn(kAccelerometerScale);
}

int MotionSensor::gyroscopeScale() const
{
    return scaleIn(kGyroscopeScale);
}

int MotionSensor::scaleIn(std::uint8_t reg) const
{
    // The bit in the upper nibble counts 2 and the one in the lower nibble 1: 0x10 gives 2, 0x11
    // gives 3.
    return (peek(reg) & kScaleHigh ? 2 : 0) + (peek(reg) & kScaleLow);
}

std::uint8_t MotionSensor::onRead(std::uint8_t reg)
{
    return reg == kTimeBaseCorrection ? timeBaseCorrection : peek(reg);
}

void MotionSensor::onWrite(std::uint8_t reg, std::uint8_t value)
{
    const bool isScale = reg == kAccelerometerScale || reg == kGyroscopeScale;
    if (isScale && (value & ~(kScaleHigh | kScaleLow)))
        violation("motion sensor: ", hex(value), " is no scale");
    poke(reg, value);
}

void MotionSensor::UpdateInterface::write(ConstBytes message)
{
    pending.insert(pending.end(), message.begin(), message.end());
}

// Bytes are used up as they are read, so the next read goes on where this one stopped.
void MotionSensor::UpdateInterface::read(Bytes message)
{
    for (std::uint8_t& byte : message) {
        byte = 0xFF;
        if (!pending.empty()) {
            byte = pending.front();
            pending.pop_front();
        }
    }
}

} // namespace sim

/*
 * Configures the motion sensor over the port's I2C bus and collects its packets from the
 * basestation's stream. Settings go through m_sensor as register writes. bind() routes the port's
 * source ID into m_queue, and readPackets() then drains that queue into the caller's array. The
 * firmware-update transfers use another address on the same bus, with register addressing turned
 * off.
 */
#include "device/imuprobe.h"

#include "device/basestation.h"
#include "device/bscport.h"

#include <array>
#include <cstring>

namespace Karvelonite {
namespace {

constexpr std::uint8_t kSensorAddress = 0x2E;
constexpr std::uint8_t kFirmwareUpdateAddress = 0x2C;
constexpr std::uint8_t kFirstSourceID = 0xC0;

namespace reg {
constexpr std::uint8_t accelerometerDividerHigh = 2;
constexpr std::uint8_t accelerometerDividerLow = 3;
constexpr std::uint8_t accelerometerScale = 4;
constexpr std::uint8_t gyroscopeDivider = 5;
constexpr std::uint8_t gyroscopeScale = 6;
constexpr std::uint8_t pllTimeBaseCorrection = 9;
} // namespace reg

std::uint8_t scaleCode(int scale, const char* instrument, const Origin& origin)
{
    constexpr std::array<std::uint8_t, 4> kCodes{0x00, 0x01, 0x10, 0x11};
    // A negative scale wraps to a huge index and is refused together with 4 and above.
    if (static_cast<std::size_t>(scale) >= kCodes.size())
        origin.fail(PARAMETER_INVALID, "Invalid scale for ", instrument, ": ", scale);
    return kCodes[scale];
}

void checkTransferLength(std::size_t length, const Origin& origin)
{
    if (length < 1 || length > 255)
        origin.fail(PARAMETER_INVALID, "Invalid argument for length, must be 0 < x < 256");
}

} // namespace

IMUProbe::IMUProbe(bscport& port) : m_port(port), m_sensor(port.bus(), kSensorAddress) {}

std::uint8_t IMUProbe::GetStreamSourceID() const
{
    // Port index 2 gives 0xC2; the low six bits of the base are free for the index.
    return static_cast<std::uint8_t>(kFirstSourceID | m_port.index());
}

void IMUProbe::bind()
{
    // emplace destroys the previous binding before it makes the new one, so at most one exists.
    m_binding.emplace(*m_port.getBasestation().streamProcessor(), m_queue, m_queue.largestPacket())
        .add(GetStreamSourceID());
}

int IMUProbe::readPackets(IMUPacket* packets, int maxPackets)
{
    constexpr std::size_t kPayloadOffset = offsetof(IMUPacket, sample);
    return m_queue.drain(maxPackets, [&](const QueuedPacket& packet) {
        IMUPacket record{packet.header.timestamp, packet.header.status};
        // The payload is copied over everything from `sample` on, so its layout must match that
        // part of IMUPacket and it must hold at least that many bytes.
        std::memcpy(&bytesOf(record)[kPayloadOffset], packet.payload.data(),
                    sizeof record - kPayloadOffset);
        *packets++ = record;
    });
}

int IMUProbe::getPllTimeBaseCorrection()
{
    std::uint8_t correction = 0;
    m_sensor.read(reg::pllTimeBaseCorrection, bytesOf(correction));
    return correction;
}

void IMUProbe::setAccelerometerSampleRateDivider(std::uint16_t divider)
{
    // A divider of 0x0123 goes out as 0x01, then 0x23, in two separate writes.
    m_sensor.write(reg::accelerometerDividerHigh, static_cast<std::uint8_t>(divider >> 8));
    m_sensor.write(reg::accelerometerDividerLow, static_cast<std::uint8_t>(divider));
}

void IMUProbe::setAccelerometerScale(accelerometer_scale_t scale)
{
    m_sensor.write(reg::accelerometerScale, scaleCode(scale, "accelerometer", here()));
}

void IMUProbe::setGyroscopeSampleRateDivider(std::uint8_t divider)
{
    m_sensor.write(reg::gyroscopeDivider, divider);
}

void IMUProbe::setGyroscopeScale(gyroscope_scale_t scale)
{
    m_sensor.write(reg::gyroscopeScale, scaleCode(scale, "gyroscope", here()));
}

std::size_t IMUProbe::DfuReadRaw(std::uint8_t* buffer, std::size_t length)
{
    checkTransferLength(length, here());
    // Must stay in scope for the whole transfer; the return value is computed before `raw` is
    // destroyed. The sensor's register accesses share this bus.
    const i2cbus::DisableI2CRegisterAddressingGuard raw{*m_port.bus()};
    return m_port.bus()->Read(kFirmwareUpdateAddress, 0, Bytes{buffer, length});
}

std::size_t IMUProbe::DfuWriteRaw(const std::uint8_t* data, std::size_t length)
{
    checkTransferLength(length, here());
    const i2cbus::DisableI2CRegisterAddressingGuard raw{*m_port.bus()};
    return m_port.bus()->Write(kFirmwareUpdateAddress, 0, ConstBytes{data, length});
}

} // namespace Karvelonite

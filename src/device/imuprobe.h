#pragma once

#include "bus/i2cbus.h"
#include "transport/fifo.h"
#include "transport/streamprocessor.h"
#include "transport/streamsource.h"

#include <optional>

namespace Karvelonite {

class bscport;

/// The motion sensor of a headstage, and the queue of its packets.
class IMUProbe
{
public:
    static constexpr StreamSourceProperty kStream = StreamSourceProperty::Init2(27, 1000);

    explicit IMUProbe(bscport& port);

    bool detect() const { return m_sensor.detect(); }

    std::uint8_t GetStreamSourceID() const;
    /// However often it is called, each packet is queued once.
    void bind();
    void unbind() { m_binding.reset(); }
    void Reset() { m_queue.reset(); }

    /// Never waits; returns the number of records filled.
    int readPackets(IMUPacket* packets, int maxPackets);
    void getFIFOStatus(int* filled, int* free) { m_queue.GetStatus(filled, free); }

    int getPllTimeBaseCorrection();
    void setAccelerometerSampleRateDivider(std::uint16_t divider);
    void setAccelerometerScale(accelerometer_scale_t scale);
    void setGyroscopeSampleRateDivider(std::uint8_t divider);
    void setGyroscopeScale(gyroscope_scale_t scale);

    /// Raw transfers with the sensor's firmware-update interface; both return the bytes moved.
    std::size_t DfuReadRaw(std::uint8_t* buffer, std::size_t length);
    std::size_t DfuWriteRaw(const std::uint8_t* data, std::size_t length);

private:
    bscport& m_port;
    i2cbusdevice m_sensor;
    AuxiliaryQueue m_queue{kStream.LargestPacketSize()};
    std::optional<StreamBinding> m_binding;
};

} // namespace Karvelonite

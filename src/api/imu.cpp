/*
 * Exports the motion sensor of a headstage: detection, packet reading, sample rates and scales,
 * and raw firmware transfer. IMU_detect and IMU_enable ask the headstage itself, while the rest go
 * through imuAt to its IMUProbe. Reads and transfers are framed by `counted`, so their count is 0
 * after a failure.
 */
#include "api/queueread.h"
#include "api/walk.h"

namespace Karvelonite {
namespace {

IMUProbe& imuAt(int slot, int port)
{
    return headstageAt(slot, port).getIMUProbe();
}

} // namespace

KR_ErrorCode IMU_detect(int slot, int port, bool* detected)
{
    // Does not go through imuAt, so the answer does not depend on getting a probe object first.
    return guarded([&] { deliver(detected, headstageAt(slot, port).detectIMU()); });
}

KR_ErrorCode IMU_enable(int slot, int port, bool enable)
{
    return guarded([&] { headstageAt(slot, port).enableIMU(enable); });
}

KR_ErrorCode IMU_readPackets(int slot, int port, int maxPackets, IMUPacket* packets,
                             int* packetsRead)
{
    return counted(packetsRead, [&] {
        // Found before the queue is touched, so a bad slot or port is reported even when no
        // packets are asked for.
        IMUProbe& imu = imuAt(slot, port);
        // A caller who asks for no packets may pass null. Otherwise the buffer is checked before
        // anything is taken from the queue.
        if (maxPackets > 0)
            required(packets, "packets");
        return readStreamQueue(slot, maxPackets,
                               [&] { return imu.readPackets(packets, maxPackets); });
    });
}

KR_ErrorCode IMU_getFIFOStatus(int slot, int port, int* filledCount, int* freeCount)
{
    return guarded([&] { imuAt(slot, port).getFIFOStatus(filledCount, freeCount); });
}

KR_ErrorCode IMU_getPllTimeBaseCorrection(int slot, int port, int* correction)
{
    // The correction is read even if the pointer is null, so a failure still shows in the code.
    return guarded([&] { deliver(correction, imuAt(slot, port).getPllTimeBaseCorrection()); });
}

KR_ErrorCode IMU_setAccelerometerSampleRateDivider(int slot, int port, std::uint16_t divider)
{
    // The accelerometer takes a 16-bit divider, the gyroscope only an 8-bit one.
    return guarded([&] { imuAt(slot, port).setAccelerometerSampleRateDivider(divider); });
}

KR_ErrorCode IMU_setAccelerometerScale(int slot, int port, accelerometer_scale_t scale)
{
    return guarded([&] { imuAt(slot, port).setAccelerometerScale(scale); });
}

KR_ErrorCode IMU_setGyroscopeSampleRateDivider(int slot, int port, std::uint8_t divider)
{
    return guarded([&] { imuAt(slot, port).setGyroscopeSampleRateDivider(divider); });
}

KR_ErrorCode IMU_setGyroscopeScale(int slot, int port, gyroscope_scale_t scale)
{
    return guarded([&] { imuAt(slot, port).setGyroscopeScale(scale); });
}

KR_ErrorCode IMU_DfuRead(int slot, int port, std::uint8_t* buffer, std::size_t length,
                         std::size_t* bytesRead)
{
    return counted(bytesRead, [&] {
        // The buffer must not be null even for a length of 0. The count is whatever DfuReadRaw
        // returns, which callers should use instead of assuming `length`.
        return imuAt(slot, port).DfuReadRaw(required(buffer, "buffer"), length);
    });
}

KR_ErrorCode IMU_DfuWrite(int slot, int port, const std::uint8_t* data, std::size_t length,
                          std::size_t* bytesWritten)
{
    // The count is cleared before the write starts, so after an exception it says 0 even if some
    // bytes had already gone out.
    return counted(bytesWritten,
                   [&] { return imuAt(slot, port).DfuWriteRaw(required(data, "data"), length); });
}

} // namespace Karvelonite

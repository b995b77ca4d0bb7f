/*
 * Reports the state of the FTDI driver and unpacks the samples of a raw packet. None of it needs a
 * slot, so these calls work without looking up a basestation.
 */
#include "KarvelonAPI.h"
#include "api/frame.h"
#include "transport/ftdiio.h"
#include "transport/unpack.h"

namespace Karvelonite {
namespace {

ftdi_driver_version_t published(const Version& version)
{
    return {version.major, version.minor, version.build};
}

} // namespace

void checkFtdiDriver(ftdi_driver_version_t* minimum, ftdi_driver_version_t* current, bool* found,
                     bool* supported)
{
    std::optional<Version> version;
    // The returned code is dropped: a check that throws leaves version empty, just like a driver
    // that is not there, and found becomes false in both cases.
    guarded([&] { version = ftdiIO::checkFtdiDriver(); });

    const Version number = version.value_or(Version{});
    deliver(minimum, published(ftdiIO::kMinimumDriverVersion));
    deliver(current, published(number));
    deliver(found, version.has_value());
    deliver(supported, number >= ftdiIO::kMinimumDriverVersion);
}

void getMinimumFtdiDriverVersion(int* major, int* minor, int* build)
{
    deliver(major, ftdiIO::kMinimumDriverVersion.major);
    deliver(minor, ftdiIO::kMinimumDriverVersion.minor);
    deliver(build, ftdiIO::kMinimumDriverVersion.build);
}

KR_ErrorCode unpackData(const kr_packet_t* packet, std::int16_t* samples, int count, int* unpacked)
{
    // Unpacking comes before the checks, so unpacked is written even when the call fails. With a
    // null packet and a count of 10, it receives 0 and the checks below then report the error.
    // With a count of 0, null pointers are accepted.
    deliver(unpacked, kr_UnpackData(packet, samples, count));
    return guarded([&] {
        if (count > 0) {
            required(packet, "packet");
            required(samples, "samples");
        }
    });
}

int kr_UnpackData(const kr_packet_t* packet, std::int16_t* samples, int count)
{
    return packet && samples ? unpackPacket(*packet, samples, count) : 0;
}

} // namespace Karvelonite

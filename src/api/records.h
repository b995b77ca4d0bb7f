#pragma once

#include "api/frame.h"
#include "core/krobject.h"
#include "core/text.h"

#include <algorithm>
#include <memory>

// How records and texts reach the caller's memory. Every output may be null.

namespace Karvelonite {

inline void deliverName(const krobject& object, char* buffer, std::size_t size)
{
    copyText(object.GetName(), buffer, size);
}

inline void deliverVersion(const HardwareID& id, int* major, int* minor)
{
    deliver(major, id.majorVersion);
    deliver(minor, id.minorVersion);
}

inline void deliverSerialNumber(const HardwareID& id, std::uint64_t* serialNumber)
{
    deliver(serialNumber, std::uint64_t{id.serialNumber});
}

/// The field as it is: no NUL is added.
inline void deliverProductNumber(const HardwareID& id, char* buffer, std::size_t size)
{
    if (buffer)
        std::copy_n(id.productNumber, std::min(size, sizeof id.productNumber), buffer);
}

inline void deliverFirmware(firmware_Info firmware, firmware_Info* output)
{
    firmware.name[sizeof firmware.name - 1] = '\0';
    deliver(output, firmware);
}

/// From now on the object is the application's, to be given to destroyHandle().
inline void handOver(std::unique_ptr<ApplicationObject> object, kr_handle_t* handle)
{
    deliver(handle, object.release()->handle()); // NOLINT(*NewDeleteLeaks): the table keeps it
}

} // namespace Karvelonite

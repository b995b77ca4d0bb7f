/*
 * Manages what belongs to the whole system and not to one probe: the list of devices, the mapping
 * of slots, event callbacks and global parameters. Most calls go to the one krsystem instance. Two
 * functions return a count or a bool instead of an error code, so they collect their result in a
 * local variable that guarded() cannot lose.
 */
#include "api/records.h"
#include "api/walk.h"
#include "core/parameters.h"
#include "system/systemevents.h"

namespace Karvelonite {
namespace {

/// The parameters count as the system's, so touching one builds it.
krglobalsettings& parameters()
{
    // Called only for its effect, and first, so that the system exists before its settings are
    // used.
    krsystem::instance();
    return krglobalsettings::instance();
}

} // namespace

KR_ErrorCode scanBS()
{
    return guarded([] { krsystem::instance().scanBS(); });
}

int getDeviceList(basestationID* list, int count)
{
    // Stays 0 if the arguments are unusable or the lookup throws, as the code from guarded() is
    // dropped here.
    int copied = 0;
    if (list && count > 0)
        guarded([&] { copied = krsystem::instance().getDeviceList({list, list + count}); });
    return copied;
}

KR_ErrorCode getDeviceInfo(int slot, basestationID* device)
{
    return guarded([&] { deliver(device, basestationAt(slot).id()); });
}

bool tryGetSlotID(const basestationID* device, int* slot)
{
    std::optional<int> found;
    if (device && slot)
        guarded([&] { found = krsystem::instance().tryGetSlotID(*device); });
    // *slot is written only on success, so after a false result the caller's value is unchanged.
    if (found)
        *slot = *found;
    return found.has_value();
}

KR_ErrorCode detectBS(int slot, bool* detected)
{
    return answered(detected, [&] { return krsystem::instance().detect(slot); });
}

KR_ErrorCode mapBS(int serialNumber, int slot)
{
    // The platform is fixed to USB, so this export can map only USB boxes, found by their serial
    // number.
    const basestationID box{KR_PLATFORM_USB, serialNumber};
    return guarded([&] { krsystem::instance().RegisterSlotMapping(box, slot); });
}

KR_ErrorCode unmapBS(int slot)
{
    return guarded([&] { krsystem::instance().unRegisterSlotMapping(slot); });
}

KR_ErrorCode createSystemEventCallback(kr_handle_t* handle, kr_systemeventcallback_t callback,
                                       const void* user)
{
    // The object is built before handOver() runs, so a constructor that throws leaves *handle
    // unwritten.
    return guarded(
        [&] { handOver(std::make_unique<kr_systemeventcallbackObject>(callback, user), handle); });
}

KR_ErrorCode setParameter(kr_parameter_t parameter, int value)
{
    return guarded([&] { parameters().set(parameter, value); });
}

KR_ErrorCode setParameter_double(kr_parameter_t parameter, double value)
{
    return guarded([&] { parameters().set(parameter, value); });
}

KR_ErrorCode getParameter(kr_parameter_t parameter, int* value)
{
    // The same get() serves the int and the double export; conversion to the output's type comes
    // after it.
    return guarded([&] { deliver(value, parameters().get(parameter)); });
}

KR_ErrorCode getParameter_double(kr_parameter_t parameter, double* value)
{
    return guarded([&] { deliver(value, parameters().get(parameter)); });
}

} // namespace Karvelonite

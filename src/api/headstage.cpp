/*
 * Exports the calls on a headstage and the flexes docked to it. headstageAt and flexAt find the
 * object for each call, so nothing is kept here between calls. Version, serial number and product
 * number all come from the HardwareID record that Load returns, and each export picks its own part
 * of it. Only detectFlex treats missing hardware as an answer rather than a failure.
 */
#include "api/records.h"
#include "api/walk.h"

namespace Karvelonite {

KR_ErrorCode getHSSupportedProbeCount(int slot, int port, int* count)
{
    return answered(count, [&] { return headstageAt(slot, port).getDockCount(); });
}

KR_ErrorCode setHSLed(int slot, int port, bool on)
{
    return guarded([&] { headstageAt(slot, port).switchLED(on); });
}

KR_ErrorCode setREC_NRESET(int slot, int port, bool level)
{
    return guarded([&] {
        headstage& attached = headstageAt(slot, port);
        // Some headstages have no such line, so the headstage is asked before the level is set.
        if (!attached.offersResetLine())
            fail(NOTSUPPORTED, "Function not supported for this headstage");
        attached.setREC_NRESET(level);
    });
}

KR_ErrorCode bistEEPROM(int slot, int port)
{
    // Tests the headstage's memory first, then that of each docked flex. An exception ends the
    // test at once, so the flexes after it are not tried.
    return guarded([&] {
        headstage& attached = headstageAt(slot, port);
        attached.bist_EEPROM();
        // Docks count from 0 here, so the numbers go to tryGetFlex without indexOf. An empty dock
        // gives null and is skipped, not failed.
        for (int dock = 0; dock < attached.getDockCount(); ++dock)
            if (flex* const docked = attached.tryGetFlex(dock))
                docked->bist_EEPROM();
    });
}

KR_ErrorCode getHSVersion(int slot, int port, int* major, int* minor)
{
    // Both numbers come from one Load, so they belong to the same record.
    return guarded([&] { deliverVersion(headstageAt(slot, port).Load(), major, minor); });
}

KR_ErrorCode readHSSN(int slot, int port, std::uint64_t* serialNumber)
{
    return guarded([&] { deliverSerialNumber(headstageAt(slot, port).Load(), serialNumber); });
}

KR_ErrorCode readHSPN(int slot, int port, char* buffer, std::size_t size)
{
    return guarded([&] { deliverProductNumber(headstageAt(slot, port).Load(), buffer, size); });
}

KR_ErrorCode getHeadstageHardwareID(int slot, int port, HardwareID* id)
{
    // The record is loaded even when `id` is null, so the call can still show whether the
    // headstage answers.
    return guarded([&] { deliver(id, headstageAt(slot, port).Load()); });
}

KR_ErrorCode getHeadstageDriverID(int slot, int port, char* buffer, std::size_t size)
{
    return guarded([&] { deliverName(headstageAt(slot, port), buffer, size); });
}

KR_ErrorCode detectFlex(int slot, int port, int dock, bool* detected)
{
    return answered(detected, [&] {
        // Goes through the port because a missing headstage must give false here. A port that
        // cannot be found is still an error.
        headstage* const attached = portAt(slot, port).detectHeadStage();
        return attached && attached->tryGetFlex(indexOf(dock));
    });
}

KR_ErrorCode getFlexVersion(int slot, int port, int dock, int* major, int* minor)
{
    return guarded([&] { deliverVersion(flexAt(slot, port, dock).Load(), major, minor); });
}

KR_ErrorCode readFlexPN(int slot, int port, int dock, char* buffer, std::size_t size)
{
    return guarded([&] { deliverProductNumber(flexAt(slot, port, dock).Load(), buffer, size); });
}

KR_ErrorCode getFlexHardwareID(int slot, int port, int dock, HardwareID* id)
{
    // Hands out the whole record from which getFlexVersion and readFlexPN take their parts.
    return guarded([&] { deliver(id, flexAt(slot, port, dock).Load()); });
}

KR_ErrorCode getFlexDriverID(int slot, int port, int dock, char* buffer, std::size_t size)
{
    return guarded([&] { deliverName(flexAt(slot, port, dock), buffer, size); });
}

} // namespace Karvelonite

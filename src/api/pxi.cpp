/*
 * Offers firmware updates and board information that exist only on PXI basestations. Every export
 * goes through AssertPXI(), which refuses other platforms, and then works on the basestation or on
 * the board that getBSC() returns.
 */
#include "api/records.h"
#include "api/walk.h"
#include "basestation/pxi/basestationpxi.h"

namespace Karvelonite {
namespace {

// The default argument is evaluated where AssertPXI() is called, so the refusal names the place
// that asked instead of this helper. Callers should leave it out.
basestation_PXI& AssertPXI(int slot, const Origin& caller = Origin{std::source_location::current()})
{
    return supportedOn<basestation_PXI>(basestationAt(slot), Origin{"AssertPXI"}, caller,
                                        "PXI platform");
}

} // namespace

KR_ErrorCode bs_updateFirmware(int slot, const char* fileName, kr_progresscallback_t progress)
{
    return guarded(
        [&] { AssertPXI(slot).UpdateBSFirmware(required(fileName, "fileName"), progress); });
}

KR_ErrorCode bsc_updateFirmware(int slot, const char* fileName, kr_progresscallback_t progress)
{
    return guarded(
        [&] { AssertPXI(slot).UpdateBSCFirmware(required(fileName, "fileName"), progress); });
}

KR_ErrorCode bsc_getFirmwareInfo(int slot, firmware_Info* info)
{
    // deliverFirmware() works on a copy and ends its name with a NUL, so the text is terminated
    // even if the stored name fills the whole field.
    return guarded([&] { deliverFirmware(AssertPXI(slot).getBSC().firmware(), info); });
}

KR_ErrorCode bsc_getTemperature(int slot, double* celsius)
{
    return guarded([&] { deliver(celsius, AssertPXI(slot).getBSC().getTemperature()); });
}

KR_ErrorCode getBSCVersion(int slot, int* major, int* minor)
{
    // Load() supplies the whole hardware ID, of which this export and the next two each pass on
    // one part.
    return guarded([&] { deliverVersion(AssertPXI(slot).getBSC().Load(), major, minor); });
}

KR_ErrorCode readBSCSN(int slot, std::uint64_t* serialNumber)
{
    return guarded([&] { deliverSerialNumber(AssertPXI(slot).getBSC().Load(), serialNumber); });
}

KR_ErrorCode readBSCPN(int slot, char* buffer, std::size_t size)
{
    return guarded([&] { deliverProductNumber(AssertPXI(slot).getBSC().Load(), buffer, size); });
}

} // namespace Karvelonite

/*
 * Turns attached FTDI devices into basestation identifiers, and an identifier into a basestation.
 * A scan keeps the devices whose description is registered and stores the matching activation
 * function under each identifier it reports; activation then hands that function the opened
 * transport. Descriptions must therefore be registered before the scan, and the scan must precede
 * activation.
 */
#include "system/platformusb.h"

#include "device/basestation.h"
#include "transport/ftdidevices.h"
#include "transport/ftdiio.h"

namespace Karvelonite {

void platform_USB::RegisterDevice(const std::string& description, Activation activation)
{
    UsbDescriptionRegistry[description] = activation;
}

void platform_USB::Scan(std::vector<basestationID>& boxes, krsystem&)
{
    boxes.clear();
    const std::optional<Version> libraryVersion = ftdiLibraryVersion();
    if (!libraryVersion)
        return;
    here().trace("Scanning using FTDI library version ", *libraryVersion);

    for (const FtdiDevice& device : listFtdiDevices()) {
        const auto registered = UsbDescriptionRegistry.find(device.description);
        if (registered == UsbDescriptionRegistry.end())
            continue;

        if (device.serialNumber == 0) {
            here().error("Illegal FTDI serial number detected: '", device.serialText, "'.");
        } else if (!device.superSpeed) {
            here().error("DorVak with serial number ", device.serialNumber,
                         " not plugged into USB3 port!");
        } else {
            boxes.push_back({KR_PLATFORM_USB, device.serialNumber});
            // Entries are never erased, so a box missing from a later scan keeps its function.
            UsbDeviceMap[boxes.back()] = registered->second;
        }
    }
}

std::optional<std::string> platform_USB::missingDriver() const
{
    return missingUsbDriver();
}

std::unique_ptr<basestation> platform_USB::Activate(const basestationID& id)
{
    std::shared_ptr<ftdiIO> io = ftdiIO::TryCreate(std::to_string(id.id));
    // at() throws std::out_of_range for an id that no scan has stored.
    return io ? UsbDeviceMap.at(id)(std::move(io), id.id) : nullptr;
}

} // namespace Karvelonite

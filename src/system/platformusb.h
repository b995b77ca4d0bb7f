/*
 * Maps USB device descriptions to activation functions, and scanned identifiers to the same
 * functions, so that activation needs only the identifier and not the description.
 */
#pragma once

#include "system/basestationfactory.h"

#include <map>

namespace Karvelonite {

class krIO;

/// Accepts the USB 3 devices whose description has been registered.
class platform_USB final : public basestationfactory
{
public:
    using Activation = std::unique_ptr<basestation> (*)(std::shared_ptr<krIO> io, int serialNumber);

    void RegisterDevice(const std::string& description, Activation activation);

    std::unique_ptr<basestation> Activate(const basestationID& id) override;
    void Scan(std::vector<basestationID>& boxes, krsystem& system) override;
    std::string getName() const override { return "USB"; }
    std::optional<std::string> missingDriver() const override;

private:
    std::map<std::string, Activation> UsbDescriptionRegistry;
    // Filled by Scan() and read by Activate(); it outlasts the scan's own list.
    std::map<basestationID, Activation> UsbDeviceMap;
};

} // namespace Karvelonite

#include "system/drivers.h"

#include "device/registries.h"
#include "system/platformusb.h"

#include <mutex>

namespace Karvelonite {
namespace {

void registerHeadstages() {}

void registerProbes() {}

} // namespace

void registerAllDrivers([[maybe_unused]] platform_USB& usb)
{
    // The registries outlive a system object whose first scan has failed.
    static std::once_flag filled;
    std::call_once(filled, [] {
        registerHeadstages();
        registerProbes();
    });
}

} // namespace Karvelonite

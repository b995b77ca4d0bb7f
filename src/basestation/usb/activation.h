#pragma once

#include "basestation/usb/firmware.h"
#include "device/basestation.h"

namespace Karvelonite {

/// Brings a USB box to the acquisition firmware if need be, and creates its driver. Null if the
/// box then runs something else.
std::unique_ptr<basestation> Dorvak_Activate(std::shared_ptr<krIO> io, int serialNumber);

/// Puts `firmware` in place of the built-in one; null puts that back.
void useFirmware(const BootFirmware* firmware);

} // namespace Karvelonite

#pragma once

#include "basestation/pxi/bsconnect.h"

namespace Karvelonite {

/// Reboots a card's connect board from its flash, and makes the driver for the firmware that comes
/// up. That is a bsconnect_fallback for firmware that is unknown or too old, and for a board that
/// has had to fall back on its recovery image, which takes half a minute.
std::unique_ptr<bsconnect> bootBoard(basestation& station);

} // namespace Karvelonite

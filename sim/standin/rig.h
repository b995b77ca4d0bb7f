#pragma once

#include "sim/drivers/computer.h"

namespace sim {

/// The hardware that a program finds when it runs beside the stand-in driver libraries.
void buildDefaultRig(Computer& computer);

} // namespace sim

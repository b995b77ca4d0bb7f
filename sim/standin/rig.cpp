#include "sim/standin/rig.h"

#include "sim/basestation/usbbox.h"

namespace sim {

void buildDefaultRig(Computer& computer)
{
    computer.attach<UsbBox>();
}

} // namespace sim

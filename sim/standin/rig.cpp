/*
 * Attaches a USB box and a PXI card to the computer, both with the same headstage on port 1 and a
 * 50 ms longestPause; the box also gets a Gen1Probe on port 2.
 */
#include "sim/standin/rig.h"

#include "sim/basestation/pxicard.h"
#include "sim/basestation/usbbox.h"
#include "sim/headstage/twodock.h"
#include "sim/probe/gen1probe.h"

namespace sim {
namespace {

template <typename Basestation>
void equip(Basestation& station)
{
    TwoDockHeadstage::plugInto(station.port(1), Gen2Probe::Type::kr2mFourShanks);
    station.stream.longestPause = 50ms;
}

} // namespace

void buildDefaultRig(Computer& computer)
{
    UsbBox& box = computer.attach<UsbBox>();
    equip(box);
    Gen1Probe::plugInto(box.port(2));
    equip(computer.attach<PxiCard>(/*index*/ 0, /*slot*/ 2));
}

} // namespace sim

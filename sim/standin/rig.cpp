#include "sim/standin/rig.h"

#include "sim/basestation/pxicard.h"
#include "sim/basestation/usbbox.h"
#include "sim/headstage/twodock.h"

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
    equip(computer.attach<UsbBox>());
    equip(computer.attach<PxiCard>(/*index*/ 0, /*slot*/ 2));
}

} // namespace sim

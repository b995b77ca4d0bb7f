/*
 * Builds the headstage together with its switch controller, which talks to the bridge over the
 * port's bus at once, so a bridge that stays silent makes the construction fail.
 */
#include "headstage/opto/optoheadstage.h"

#include "device/bscport.h"
#include "headstage/kr1/gen1flex.h"

namespace Karvelonite {

opto_headstage::opto_headstage(const HeadstageInfo& info)
    : gen1headstage(info, {.className = "opto_headstage", .supplyVolts = 4.5}),
      m_switches(getPort().bus())
{}

std::unique_ptr<flex> opto_headstage::TryCreateFlex(int dock)
{
    return std::make_unique<opto_flex>(*this, dock);
}

} // namespace Karvelonite

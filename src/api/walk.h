#pragma once

#include "api/frame.h"
#include "core/numeric.h"
#include "device/basestation.h"
#include "device/bscport.h"
#include "device/flex.h"
#include "device/headstage.h"
#include "device/probe.h"
#include "system/krsystem.h"

// From a caller's numbers down to an object, detecting and creating what lies on the way.

namespace Karvelonite {

inline basestation& basestationAt(int slot)
{
    return krsystem::instance().getSlot(slot);
}

inline bscport& portAt(int slot, int port)
{
    return basestationAt(slot).getPort(indexOf(port));
}

inline headstage& headstageAt(int slot, int port)
{
    return portAt(slot, port).getHeadStage();
}

inline flex& flexAt(int slot, int port, int dock)
{
    return headstageAt(slot, port).getFlex(indexOf(dock));
}

inline probe& probeAt(int slot, int port, int dock)
{
    return flexAt(slot, port, dock).getProbe();
}

/// `object` as the `Kind` that an export needs. If it is of another kind, `guard` refuses the
/// `caller`, saying `where` it is supported.
template <typename Kind>
Kind& supportedOn(krobject& object, const Origin& guard, const Origin& caller, const char* where)
{
    auto* const found = dynamic_cast<Kind*>(&object);
    if (!found)
        guard.fail(NOTSUPPORTED, "'", caller.name(), "' only supported on ", where);
    return *found;
}

} // namespace Karvelonite

#pragma once

#include "basestation/common/monitors.h"

namespace Karvelonite {

/// The monitors on the two sideband lines of a port's connector, and on the rail that pulls them
/// up.
struct SidebandMonitors
{
    AdcMonitorChannel reference;
    AdcMonitorChannel sbu1;
    AdcMonitorChannel sbu2;
};

enum class CableSide
{
    a,
    b,
};

/// How a board reports that both lines are low, as with a damaged or foreign cable.
struct IllegalCableReport
{
    Origin origin;
    LogLevel level;
};

/// A cable fits either way round, and pulls down one sideband line, which tells the way.
/// Nothing unless exactly one line is low. `origin` logs the verdict on port `portNumber`.
std::optional<CableSide> DetectCable(const MonitorBank& monitors, const SidebandMonitors& lines,
                                     int portNumber, const Origin& origin,
                                     const IllegalCableReport& illegal);

/// "connection SideA"
std::ostream& operator<<(std::ostream& stream, CableSide side);

} // namespace Karvelonite

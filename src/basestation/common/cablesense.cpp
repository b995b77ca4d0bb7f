/*
 * Finds out whether a cable is plugged in and which way round, from the voltages on two sideband
 * lines. Each is divided by the reference rail, so the threshold is a share of that rail and not a
 * fixed voltage.
 */
#include "basestation/common/cablesense.h"

namespace Karvelonite {

std::optional<CableSide> DetectCable(const MonitorBank& monitors, const SidebandMonitors& lines,
                                     int portNumber, const Origin& origin,
                                     const IllegalCableReport& illegal)
{
    constexpr double kThreshold = 0.97F;

    const double reference = monitors.read(lines.reference);
    const double sbu2 = monitors.read(lines.sbu2) / reference;
    const double sbu1 = monitors.read(lines.sbu1) / reference;
    const bool sbu1Low = sbu1 < kThreshold;
    const bool sbu2Low = sbu2 < kThreshold;
    if (sbu1Low && sbu2Low)
        illegal.origin.log(illegal.level, "illegal cable connection configuration detected.");
    // Equal means both high, so no cable, or both low, which was logged above; neither tells a
    // side. With a reference of 2.0, readings of 1.8 on sbu1 and 1.96 on sbu2 give 0.9 and 0.98,
    // so only sbu1 is low and the result is side a.
    if (sbu1Low == sbu2Low) {
        origin.trace("Port", portNumber, " no cable detected.");
        return std::nullopt;
    }
    origin.trace("Port", portNumber, " cable detected [", sbu1, "|", sbu2, "]");
    return sbu1Low ? CableSide::a : CableSide::b;
}

std::ostream& operator<<(std::ostream& stream, CableSide side)
{
    return stream << "connection Side" << (side == CableSide::a ? 'A' : 'B');
}

} // namespace Karvelonite

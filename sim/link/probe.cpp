/*
 * Acts on edges only: going from powered to unpowered resets the chips, and a changed recording
 * line calls its hook.
 */
#include "sim/link/probe.h"

#include <utility>

namespace sim {

void Probe::setPowered(bool powered)
{
    if (std::exchange(m_powered, powered) && !powered)
        reset();
}

void Probe::setRecordingReleased(bool released)
{
    if (std::exchange(m_recordingReleased, released) != released)
        onRecordingReleased(released);
}

} // namespace sim

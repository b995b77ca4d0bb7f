/*
 * Turns passing time into stream data: under virtual time catchUp() produces and settles until
 * nothing more is due, while in real time a host's awaitRead() does the producing, unless the pipe
 * has an engine.
 */
#include "sim/drivers/device.h"

namespace sim {

void Device::unplug()
{
    {
        const std::lock_guard lock{mutex};
        // Odd means unplugged: 2 becomes 3, and a second unplug() leaves it at 3, so that plug()
        // goes on to 4.
        m_connection |= 1;
        stream.stop();
    }
    stream.pipe().discardData();
    stream.pipe().setBroken(true);
    stream.pipe().settle();
}

void Device::plug()
{
    if (!isPlugged())
        ++m_connection;
    stream.pipe().setBroken(false);
}

void Device::catchUp()
{
    if (!stream.isRunning())
        return;
    const std::lock_guard lock{m_catchUpMutex};
    for (bool more = true; more;) {
        more = produce();
        stream.pipe().settle();
    }
}

std::optional<StreamPipe::Completion> Device::awaitRead()
{
    if (stream.onHostWait)
        stream.onHostWait();
    if (auto completion = stream.pipe().complete(0ms))
        return completion;
    const bool isBehind = !timeIsVirtual() && !stream.pipe().hasEngine() && produce();
    return stream.pipe().complete(isBehind ? 0ms : 1ms);
}

bool Device::produce()
{
    const std::lock_guard lock{mutex};
    return stream.isRunning() && stream.produce(lanes());
}

} // namespace sim

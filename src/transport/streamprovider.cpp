/*
 * Runs the start and stop sequence around a derived stream and passes its buffers to consumers in
 * the order they were added. The consumer list has no lock, while the failure text has one, as it
 * crosses threads.
 */
#include "transport/streamprovider.h"

#include <utility>

namespace Karvelonite {

void krStreamProvider::AddConsumer(RawConsumer& consumer)
{
    m_consumers.push_back(&consumer);
}

void krStreamProvider::RemoveConsumer(RawConsumer& consumer)
{
    std::erase(m_consumers, &consumer);
}

void krStreamProvider::start(int count, std::size_t size, std::size_t extra)
{
    stop();
    open();
    {
        const std::lock_guard lock{m_failureMutex};
        m_failure.reset();
    }
    OnStart(count, size, extra);
    // Set last: if OnStart() throws, stop() will not call OnStop().
    m_started = true;
}

void krStreamProvider::stop()
{
    // Cleared first, so a throwing OnStop() is not repeated.
    if (std::exchange(m_started, false))
        OnStop();
}

void krStreamProvider::deliver(const RawBuffer& buffer) const
{
    for (RawConsumer* consumer : m_consumers)
        consumer->OnData(buffer);
}

std::optional<std::string> krStreamProvider::failure() const
{
    const std::lock_guard lock{m_failureMutex};
    return m_failure;
}

void krStreamProvider::died(std::string cause)
{
    const std::lock_guard lock{m_failureMutex};
    m_failure = std::move(cause);
}

} // namespace Karvelonite

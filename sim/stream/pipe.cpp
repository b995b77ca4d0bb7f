#include "sim/stream/pipe.h"

#include "sim/core/violation.h"

#include <algorithm>

namespace sim {
namespace {

constexpr auto kLongestDelivery = 60s;
/// More than a full card has in flight.
constexpr std::size_t kMostSpares = 16;

} // namespace

void StreamPipe::push(ByteString bytes)
{
    const std::lock_guard lock{m_mutex};
    m_available += bytes.size();
    m_data.push_back(std::move(bytes));
    if (canComplete())
        m_work.notify_one();
}

ByteString StreamPipe::spare()
{
    const std::lock_guard lock{m_mutex};
    if (m_spares.empty())
        return {};
    ByteString bytes = std::move(m_spares.back());
    m_spares.pop_back();
    bytes.clear();
    return bytes;
}

void StreamPipe::discardData()
{
    const std::lock_guard lock{m_mutex};
    m_data.clear();
    m_takenFromFirst = m_available = 0;
    m_idle.notify_all();
}

void StreamPipe::setBroken(bool broken)
{
    const std::lock_guard lock{m_mutex};
    m_broken = broken;
    m_work.notify_one();
}

bool StreamPipe::hasListener() const
{
    const std::lock_guard lock{m_mutex};
    return m_hostIsBusy || !m_reads.empty();
}

std::size_t StreamPipe::bytesWaiting() const
{
    const std::lock_guard lock{m_mutex};
    return m_available;
}

void StreamPipe::settle()
{
    std::unique_lock lock{m_mutex};
    if (!m_idle.wait_for(lock, kLongestDelivery, [&] { return !m_hostIsBusy && !canComplete(); }))
        violation("the stream thread hangs");
}

void StreamPipe::queue(const Read& read)
{
    const std::lock_guard lock{m_mutex};
    // A read that the host puts back at once, after one completed, waits behind those queued.
    if (m_reads.empty() && !m_hostIsBusy)
        m_oldestSince = now();
    m_reads.push_back(read);
    m_work.notify_one();
}

bool StreamPipe::isQueued(const void* token) const
{
    const std::lock_guard lock{m_mutex};
    return std::ranges::find(m_reads, token, &Read::token) != m_reads.end();
}

std::optional<StreamPipe::Completion> StreamPipe::complete(Time patience)
{
    std::unique_lock lock{m_mutex};
    if (patience > 0s && !canComplete())
        m_work.wait_for(lock, patience);
    if (!canComplete())
        return std::nullopt;

    using enum Completion::Outcome;
    const Read read = m_reads.front();
    const bool isFull = m_available >= read.size;
    const Completion completion{
        read,
        m_broken ? gone
        : isFull ? filled
                 : timedOut,
        m_broken ? 0 : static_cast<std::uint32_t>(std::min<std::size_t>(read.size, m_available))};
    m_reads.pop_front();
    m_oldestSince = now();
    m_hostIsBusy = true;
    fill(read, completion.transferred);
    return completion;
}

void StreamPipe::expire()
{
    const std::lock_guard lock{m_mutex};
    m_reads.pop_front();
    m_hostIsBusy = true;
}

void StreamPipe::finish()
{
    const std::lock_guard lock{m_mutex};
    m_hostIsBusy = false;
    if (!canComplete())
        m_idle.notify_all();
}

void StreamPipe::cancelReads()
{
    const std::lock_guard lock{m_mutex};
    m_reads.clear();
    m_hostIsBusy = false;
    m_work.notify_one();
    m_idle.notify_all();
}

bool StreamPipe::canComplete() const
{
    return !m_reads.empty() && (m_broken || m_available >= m_reads.front().size || hasTimedOut());
}

bool StreamPipe::hasTimedOut() const
{
    const std::optional<Time>& timeout = m_reads.front().timeout;
    return timeout && now() - m_oldestSince >= *timeout;
}

void StreamPipe::fill(const Read& read, std::size_t size)
{
    m_available -= size;
    for (std::size_t done = 0; done < size;) {
        const ByteString& first = m_data.front();
        const std::size_t count = std::min(size - done, first.size() - m_takenFromFirst);
        std::copy_n(first.data() + m_takenFromFirst, count, read.buffer + done);
        done += count;
        m_takenFromFirst += count;
        if (m_takenFromFirst == first.size()) {
            if (m_spares.size() < kMostSpares)
                m_spares.push_back(std::move(m_data.front()));
            m_data.pop_front();
            m_takenFromFirst = 0;
        }
    }
}

} // namespace sim

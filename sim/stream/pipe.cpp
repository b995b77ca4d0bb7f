/*
 * Passes bytes from the device to the reads that the host has queued, both kept in order under one
 * mutex. Without an engine, complete() copies the waiting bytes itself; with one, fillNextRead()
 * copies them beforehand, outside the lock, and marks its target so that other methods can wait
 * for it. The host stays busy from complete() or expire() until finish(), which is what settle()
 * waits for. Emptied buffers return to the device through spare().
 */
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
    // Keeps the capacity, so that a reused buffer can be filled without a new allocation.
    bytes.clear();
    return bytes;
}

void StreamPipe::discardData()
{
    std::unique_lock lock{m_mutex};
    // The engine may still be copying out of these buffers, so they must not be freed before it is
    // done.
    awaitEngine(lock);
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
    // Idle means that the host is not working on a completion and that the oldest read cannot
    // complete yet; bytes too few to fill it may stay behind.
    if (!m_idle.wait_for(lock, kLongestDelivery, [&] { return !m_hostIsBusy && !canComplete(); }))
        violation("the stream thread hangs");
}

void StreamPipe::useEngine()
{
    m_hasEngine = true;
}

bool StreamPipe::fillNextRead()
{
    std::unique_lock lock{m_mutex};
    const auto hasRoom = [](const Read& read) { return read.filled < read.size; };
    const auto next = std::ranges::find_if(m_reads, hasRoom);
    if (!m_hasEngine || m_broken || next == m_reads.end() || m_available == 0)
        return false;
    // Stays in place while the copy runs: meanwhile reads are only added behind it, or taken
    // full from before it, and whatever would take this one waits for the copy.
    Read& read = *next;
    // May fill the read only in part: with 400 bytes of room and 900 waiting, it takes 400 and
    // leaves 500; with 100 waiting, it takes those, and the next call goes on behind them.
    const std::size_t size = std::min<std::size_t>(read.size - read.filled, m_available);
    m_spans.clear();
    // Only notes where the bytes are. Emptied buffers are moved to m_emptiedByEngine, which leaves
    // their storage in place, so the spans stay valid while the lock is released.
    takeWaiting(
        size,
        [&](const std::uint8_t* bytes, std::size_t count) { m_spans.push_back({bytes, count}); },
        m_emptiedByEngine);
    m_engineTarget = &read;
    lock.unlock();

    std::uint8_t* into = read.buffer + read.filled;
    for (const Span& span : m_spans)
        into = std::copy_n(span.bytes, span.size, into);

    lock.lock();
    // Counted only after the copy and under the lock, so that the host cannot take the read as
    // full before its bytes are there. Recycling waits too, or spare() could hand out a buffer
    // that is still being copied.
    read.filled += static_cast<std::uint32_t>(size);
    recycle(m_emptiedByEngine);
    m_engineTarget = nullptr;
    m_engineIdle.notify_all();
    // As a card moderates its interrupts: the host is woken once all its reads are full, or once
    // the engine rests, and not for each read.
    if (std::ranges::none_of(m_reads, hasRoom))
        m_work.notify_one();
    return true;
}

void StreamPipe::wakeHost()
{
    const std::lock_guard lock{m_mutex};
    if (canComplete())
        m_work.notify_one();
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
    // Waits once, without a predicate, so any wake-up ends the wait, and the caller may get
    // nothing before its patience has run out. A time-out that passes wakes nobody; it is noticed
    // at the check that follows.
    if (patience > 0s && !canComplete())
        m_work.wait_for(lock, patience);
    if (!canComplete())
        return std::nullopt;

    // A read that the engine has not filled is finished here, and the engine must not copy
    // meanwhile. That happens only as it times out, or as the pipe breaks.
    if (m_engineTarget == &m_reads.front()) {
        awaitEngine(lock);
        // Waiting gave up the lock, so the reads may have been cancelled or filled meanwhile.
        if (!canComplete())
            return std::nullopt;
    }

    using enum Completion::Outcome;
    const Read read = m_reads.front();
    // What the engine has not copied yet. A read of 4096 bytes that times out with 1000 filled and
    // 500 waiting takes those 500 and reports 1500.
    std::size_t taken = m_broken ? 0 : std::min<std::size_t>(read.size - read.filled, m_available);
    const bool isFull = !m_broken && read.filled + taken == read.size;
    if (!isFull && !read.timeoutTakesBytes)
        taken = 0;
    const auto transferred = static_cast<std::uint32_t>(m_broken ? 0 : read.filled + taken);
    const Completion completion{read, m_broken ? gone : isFull ? filled : timedOut, transferred};
    m_reads.pop_front();
    // The next read is now the oldest, and its time-out starts here.
    m_oldestSince = now();
    m_hostIsBusy = true;
    fill(read, taken);
    return completion;
}

void StreamPipe::expire()
{
    std::unique_lock lock{m_mutex};
    // The engine holds a pointer to the read it fills, so that read must not be popped during the
    // copy. The caller must make sure that a read is queued.
    awaitEngine(lock);
    m_reads.pop_front();
    m_hostIsBusy = true;
}

void StreamPipe::finish()
{
    const std::lock_guard lock{m_mutex};
    m_hostIsBusy = false;
    // If another read can complete already, the host still has work, and settle() must go on
    // waiting.
    if (!canComplete())
        m_idle.notify_all();
}

std::vector<StreamPipe::Read> StreamPipe::cancelReads()
{
    std::unique_lock lock{m_mutex};
    // The callers get their buffers back with these reads, so the engine must have stopped writing
    // into them.
    awaitEngine(lock);
    std::vector<Read> cancelled{m_reads.begin(), m_reads.end()};
    m_reads.clear();
    m_hostIsBusy = false;
    m_work.notify_one();
    m_idle.notify_all();
    return cancelled;
}

bool StreamPipe::canComplete() const
{
    if (m_reads.empty())
        return false;
    const Read& read = m_reads.front();
    // Without an engine, the waiting bytes count as if they were in the read, since complete()
    // will copy them. With one, only copied bytes count. The caller holds the lock.
    const bool isFull = read.filled + (m_hasEngine ? 0 : m_available) >= read.size;
    return m_broken || isFull || hasTimedOut();
}

bool StreamPipe::hasTimedOut() const
{
    const std::optional<Time>& timeout = m_reads.front().timeout;
    return timeout && now() - m_oldestSince >= *timeout;
}

/// The host's thread copies what no engine has.
void StreamPipe::fill(const Read& read, std::size_t size)
{
    std::uint8_t* into = read.buffer + read.filled;
    takeWaiting(
        size,
        [&](const std::uint8_t* bytes, std::size_t count) {
            into = std::copy_n(bytes, count, into);
        },
        m_emptiedByHost);
    recycle(m_emptiedByHost);
}

template <typename Take>
void StreamPipe::takeWaiting(std::size_t size, Take&& take, std::vector<ByteString>& emptied)
{
    // Needs size <= m_available, or the loop would run out of buffers. With pieces of 300 and 500
    // bytes, 100 of the first already taken, a size of 400 takes 200 from each and leaves
    // m_takenFromFirst at 200.
    m_available -= size;
    for (std::size_t done = 0; done < size;) {
        const ByteString& first = m_data.front();
        const std::size_t count = std::min(size - done, first.size() - m_takenFromFirst);
        take(first.data() + m_takenFromFirst, count);
        done += count;
        m_takenFromFirst += count;
        if (m_takenFromFirst == first.size()) {
            emptied.push_back(std::move(m_data.front()));
            m_data.pop_front();
            m_takenFromFirst = 0;
        }
    }
}

void StreamPipe::recycle(std::vector<ByteString>& emptied)
{
    // Spares beyond kMostSpares are not kept; clear() frees them.
    for (ByteString& bytes : emptied)
        if (m_spares.size() < kMostSpares)
            m_spares.push_back(std::move(bytes));
    emptied.clear();
}

void StreamPipe::awaitEngine(std::unique_lock<std::mutex>& lock)
{
    // Releases the lock while it waits, so callers must not rely on what they read before.
    m_engineIdle.wait(lock, [this] { return m_engineTarget == nullptr; });
}

} // namespace sim

#pragma once

#include "sim/core/timeline.h"
#include "sim/stream/packet.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace sim {

/// Where a device's stream meets the reads that the host has queued. The oldest read is the one
/// being filled: it completes when it is full or, if it has a time-out, when that has passed since
/// it became the oldest, with the bytes received so far. Thread-safe, and the only part of a
/// device that a stream thread touches under virtual time.
class StreamPipe
{
public:
    struct Read
    {
        std::uint8_t* buffer;
        std::uint32_t size;
        void* token; ///< how the driver knows the read
        std::optional<Time> timeout = std::nullopt;
        /// Whether a read that times out takes what has come. If not, it leaves it to the next
        /// read. For a pipe without an engine.
        bool timeoutTakesBytes = true;
        std::uint32_t filled = 0; ///< by the card's engine, before the read completes
    };
    struct Completion
    {
        enum class Outcome
        {
            filled,
            timedOut,
            gone, ///< the device is
        };
        Read read;
        Outcome outcome;
        std::uint32_t transferred; ///< bytes written into the read's buffer
    };

    // The device's side.
    void push(ByteString bytes);
    /// An empty buffer to fill and push: one that a read has emptied, if there is one. A card's
    /// engine reuses its buffers, and the host's stream thread never frees them.
    ByteString spare();
    void discardData();
    void setBroken(bool broken);
    bool hasListener() const;
    /// What the device has sent that no read has taken yet.
    std::size_t bytesWaiting() const;
    /// Waits until the host has processed all that it can be given.
    void settle();
    /// From now on a DMA engine, on the device's own thread, puts the bytes sent into the reads
    /// queued, oldest first: a read completes only once the engine has filled it, or it times
    /// out, and the host's thread copies only what a read that times out still takes.
    void useEngine();
    /// Then the card builds its packets on a thread of its own, and the drivers' stream thread
    /// never has them made. May be asked without the lock.
    bool hasEngine() const { return m_hasEngine; }
    /// The engine's step: fills the oldest read that has room with what is waiting, copying
    /// outside the lock, so that the host never waits for the copy. Tells whether it copied.
    /// The host is woken once all its reads are full.
    bool fillNextRead();
    /// For an engine that rests: wakes the host if its oldest read is done.
    void wakeHost();

    // The driver's side.
    void queue(const Read& read);
    bool isQueued(const void* token) const;
    /// Completes the oldest read, if that can be done within `patience` of real time.
    /// The host then counts as busy until finish().
    std::optional<Completion> complete(Time patience);
    /// Gives up the oldest read without taking any bytes. The host counts as busy until finish().
    void expire();
    void finish();
    /// Gives up every read queued, and tells which they were, oldest first.
    std::vector<Read> cancelReads();

private:
    struct Span
    {
        const std::uint8_t* bytes;
        std::size_t size;
    };

    bool canComplete() const;
    bool hasTimedOut() const;
    void fill(const Read& read, std::size_t size);
    /// Takes `size` bytes of what is waiting, and calls `take` with each piece. The buffers
    /// that it empties go to `emptied`.
    template <typename Take>
    void takeWaiting(std::size_t size, Take&& take, std::vector<ByteString>& emptied);
    /// Keeps emptied buffers as spares, as many as are useful.
    void recycle(std::vector<ByteString>& emptied);
    void awaitEngine(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_idle;
    std::deque<Read> m_reads;
    std::deque<ByteString> m_data;
    std::vector<ByteString> m_spares;
    std::size_t m_takenFromFirst = 0;
    std::size_t m_available = 0;
    Time m_oldestSince{}; ///< when the oldest read began to be filled
    bool m_hostIsBusy = false;
    bool m_broken = false;

    std::atomic<bool> m_hasEngine = false;
    /// The read that the engine is copying into, outside the lock; null while it is not. What
    /// would give that read back, or free what it copies from, waits for the copy.
    const Read* m_engineTarget = nullptr;
    std::condition_variable m_engineIdle;
    /// Emptied by the engine's copy under way, and spares once it is done.
    std::vector<ByteString> m_emptiedByEngine;
    std::vector<ByteString> m_emptiedByHost;
    std::vector<Span> m_spans;
};

} // namespace sim

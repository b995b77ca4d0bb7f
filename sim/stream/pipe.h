#pragma once

#include "sim/core/timeline.h"
#include "sim/stream/packet.h"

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

    // The driver's side.
    void queue(const Read& read);
    bool isQueued(const void* token) const;
    /// Completes the oldest read, if that can be done within `patience` of real time.
    /// The host then counts as busy until finish().
    std::optional<Completion> complete(Time patience);
    /// Gives up the oldest read without taking any bytes. The host counts as busy until finish().
    void expire();
    void finish();
    void cancelReads();

private:
    bool canComplete() const;
    bool hasTimedOut() const;
    void fill(const Read& read, std::size_t size);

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
};

} // namespace sim

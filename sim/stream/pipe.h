#pragma once

#include "sim/core/timeline.h"
#include "sim/stream/packet.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace sim {

/// Where a device's stream meets the reads that the host has queued. A read completes only when it
/// can be filled whole. Thread-safe, and the only part of a device that a stream thread touches
/// under virtual time.
class StreamPipe
{
public:
    struct Read
    {
        std::uint8_t* buffer;
        std::uint32_t size;
        void* token; ///< how the driver knows the read
    };
    struct Completion
    {
        Read read;
        bool filled; ///< or else the device is gone
    };

    // The device's side.
    void push(ByteString bytes);
    void discardData();
    void setBroken(bool broken);
    bool hasListener() const;
    /// Waits until the host has processed all that it can be given.
    void settle();

    // The driver's side.
    void queue(const Read& read);
    bool isQueued(const void* token) const;
    /// Completes the oldest read, if that can be done within `patience` of real time.
    /// The host then counts as busy until finish().
    std::optional<Completion> complete(Time patience);
    /// Gives up the oldest read. The host counts as busy until finish().
    void expire();
    void finish();
    void cancelReads();

private:
    bool canComplete() const;
    void fill(const Read& read);

    mutable std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_idle;
    std::deque<Read> m_reads;
    std::deque<ByteString> m_data;
    std::size_t m_takenFromFirst = 0;
    std::size_t m_available = 0;
    bool m_hostIsBusy = false;
    bool m_broken = false;
};

} // namespace sim

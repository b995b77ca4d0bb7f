#pragma once

#include "core/scopeexit.h"
#include "platform/memory.h"
#include "transport/consumer.h"
#include "transport/unpack.h"
#include "transport/zeroedarray.h"

#include <algorithm>
#include <atomic>
#include <concepts>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace Karvelonite {

/// A packet where it waits in a queue: its header, and its slot's room behind it, which begins
/// with the payload.
struct QueuedPacket
{
    PacketHeader header;
    ConstBytes payload;
};

inline int unpackPacket(const QueuedPacket& packet, std::int16_t* out, int count)
{
    return UnpackSamples({packet.header.format}, packet.payload, out, count);
}

/// The queue between the stream thread and the application. When full, it drops its oldest packet.
///
/// A slot holds the largest packet of the queue's source in whole cache lines, where a kr_packet_t
/// would take 3,088 bytes for a probe's 592: the queue takes a fifth of the memory, and its reader
/// walks slots that lie end to end from a cache line's start.
template <typename T, int N>
    requires std::same_as<T, kr_packet_t>
class fifo final : public ReadPort<T>, public Consumer<T>
{
    static_assert(std::has_single_bit(unsigned{N}), "the counts must wrap on a slot boundary");

public:
    static constexpr int kCapacity = N;

    /// For packets of up to `largestPacket` bytes, header included, and never more than a whole
    /// kr_packet_t.
    explicit fifo(std::size_t largestPacket)
        : m_largestPacket(std::clamp(largestPacket, sizeof(PacketHeader), sizeof(T))),
          m_slotBytes(wholeLines(m_largestPacket)),
          m_storage(makeZeroedArray<std::uint8_t>(N * m_slotBytes + platform::kCacheLine)),
          m_slots(m_storage.get() +
                  (0 - reinterpret_cast<std::uintptr_t>(m_storage.get())) % platform::kCacheLine)
    {}

    /// The largest packet that it holds, as its source sends it: a larger one is dropped, even one
    /// that its slot would have room for. The stream processor, bound with this size, has counted
    /// such a packet as corrupt already.
    std::size_t largestPacket() const { return m_largestPacket; }
    std::size_t storageBytes() const { return N * m_slotBytes; }

    /// The stream thread alone pushes. It takes the lock only when the queue is full or its next
    /// slot is still being visited: on every other packet a lock's barrier would wait for the copy
    /// into a slot that has long left the cache.
    void OnData(const T& packet) override
    {
        const std::size_t size = packetSize(packet.header);
        if (size > largestPacket())
            return;
        const std::uint32_t count = m_writeCount.load(std::memory_order_relaxed);
        if (count != m_writeLimit.load(std::memory_order_acquire))
            std::memcpy(slotOf(count), &packet, size);
        else
            pushAtLimit(packet, size);
        m_writeCount.store(count + 1, std::memory_order_release);
        platform::prefetch(slotOf(count + 1), size);
    }

    /// Empties the queue, even while the stream thread pushes. Packets that the reader is visiting
    /// stay where they are.
    void reset() override
    {
        const std::lock_guard lock{m_mutex};
        m_readCount = m_writeCount.load(std::memory_order_acquire);
        updateWriteLimit();
    }

    /// Each packet is copied out as a whole kr_packet_t, whose bytes behind the packet are zero.
    int Read(T* out, int max) override
    {
        return drain(max, [&](const QueuedPacket& packet) {
            T& whole = *out++;
            whole.header = packet.header;
            const std::size_t used = PacketPayloadSize(packet.header);
            std::copy_n(packet.payload.data(), used, whole.payload);
            std::fill(std::begin(whole.payload) + used, std::end(whole.payload), 0);
        });
    }

    /// Takes up to `max` packets without copying them: `visit` sees each, oldest first, in its
    /// slot. The packets are taken under the lock at once, and visited outside it, so that the
    /// stream goes on meanwhile; their slots stay as they are until `visit` has seen the last.
    /// One reader visits at a time, and `visit` must not wait for the stream thread.
    template <typename Visitor>
    int drain(int max, Visitor&& visit)
    {
        const std::lock_guard reading{m_readerMutex};
        const auto [first, count] = take(max);
        if (count == 0)
            return 0;
        const ScopeExit release{[this] { releaseTaken(); }};

        // The slots have long left the cache, and the unpacker would wait for each line in turn.
        constexpr int kPrefetchedPackets = 4;
        for (int i = 0; i < std::min(count, kPrefetchedPackets); ++i)
            platform::prefetch(slotOf(first + i), m_slotBytes);
        for (int i = 0; i < count; ++i) {
            if (i + kPrefetchedPackets < count)
                platform::prefetch(slotOf(first + i + kPrefetchedPackets), m_slotBytes);
            visit(packetAt(first + i));
        }
        return count;
    }

    int filled() const
    {
        const std::lock_guard lock{m_mutex};
        return held();
    }

    void GetStatus(int* filledCount, int* freeCount) const override
    {
        const int count = filled();
        if (filledCount)
            *filledCount = count;
        if (freeCount)
            *freeCount = N - count;
    }

private:
    static constexpr std::size_t wholeLines(std::size_t bytes)
    {
        return (bytes + platform::kCacheLine - 1) / platform::kCacheLine * platform::kCacheLine;
    }

    int held() const
    {
        return static_cast<int>(m_writeCount.load(std::memory_order_acquire) - m_readCount);
    }
    std::uint8_t* slotOf(std::uint32_t count) const { return m_slots + count % N * m_slotBytes; }
    /// By slot, so that emptying the queue leaves the taken packets where they are.
    bool isTaken(std::uint32_t count) const { return (count - m_takenFrom) % N < m_takenCount; }

    std::pair<std::uint32_t, int> take(int max)
    {
        const std::lock_guard lock{m_mutex};
        const int count = std::clamp(max, 0, held());
        m_takenFrom = m_readCount;
        m_takenCount = static_cast<std::uint32_t>(count);
        m_readCount += m_takenCount;
        return {m_takenFrom, count};
    }

    void releaseTaken()
    {
        {
            const std::lock_guard lock{m_mutex};
            m_takenCount = 0;
            updateWriteLimit();
            if (m_waitingWriters == 0)
                return;
        }
        m_released.notify_all();
    }

    /// The writer has reached the oldest slot that the reader still owns: the queue is full, or
    /// the slot is being visited.
    void pushAtLimit(const T& packet, std::size_t size)
    {
        std::unique_lock lock{m_mutex};
        const std::uint32_t count = m_writeCount.load(std::memory_order_relaxed);
        // The reader is still unpacking the packet in the next slot; the push waits for it, as it
        // would have waited for the lock.
        if (isTaken(count)) {
            ++m_waitingWriters;
            m_released.wait(lock, [&] { return !isTaken(count); });
            --m_waitingWriters;
        }
        if (held() == N)
            ++m_readCount;
        std::memcpy(slotOf(count), &packet, size);
        updateWriteLimit();
    }

    /// The writer may fill the slots up to the oldest one that is still unread or being visited;
    /// the release lets it overwrite what the reader has seen.
    void updateWriteLimit()
    {
        const std::uint32_t oldestOwned = m_takenCount > 0 ? m_takenFrom : m_readCount;
        m_writeLimit.store(oldestOwned + N, std::memory_order_release);
    }

    QueuedPacket packetAt(std::uint32_t count) const
    {
        const std::uint8_t* const slot = slotOf(count);
        return {
            load<PacketHeader>(slot),
            {slot + sizeof(PacketHeader), std::min(m_slotBytes, sizeof(T)) - sizeof(PacketHeader)}};
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    /// Written by the stream thread alone, and read by the reader under the lock.
    std::atomic<std::uint32_t> m_writeCount = 0;
    /// The writer's count may reach this one without the lock. Written under the lock.
    std::atomic<std::uint32_t> m_writeLimit = N;
    std::uint32_t m_readCount = 0;
    /// The packets that the reader visits outside the lock.
    std::uint32_t m_takenFrom = 0;
    std::uint32_t m_takenCount = 0;
    int m_waitingWriters = 0;
    std::mutex m_readerMutex;

    std::size_t m_largestPacket;
    std::size_t m_slotBytes;
    ZeroedArray<std::uint8_t> m_storage;
    std::uint8_t* m_slots;
};

using ProbeQueue = fifo<kr_packet_t, 16384>;

/// For the auxiliary ADC and the motion sensor.
using AuxiliaryQueue = fifo<kr_packet_t, 4096>;

/// Takes up to `max` packets, each giving one `info` and one row of `channels` samples; either may
/// be null. A packet without samples takes no row. Returns the number of packets.
template <int N>
int takePackets(fifo<kr_packet_t, N>& queue, PacketInfo* info, std::int16_t* samples, int channels,
                int max)
{
    return queue.drain(max, [&](const QueuedPacket& packet) {
        if (info)
            *info++ = infoOf(packet.header);
        const int count = std::min<int>(packet.header.sampleCount, channels);
        if (samples && count > 0) {
            unpackPacket(packet, samples, count);
            samples += channels;
        }
    });
}

} // namespace Karvelonite

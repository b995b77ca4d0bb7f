#pragma once

#include "platform/memory.h"
#include "transport/consumer.h"
#include "transport/unpack.h"
#include "transport/zeroedarray.h"

#include <algorithm>
#include <mutex>

namespace Karvelonite {

/// The queue between the stream thread and the application. When full, it drops its oldest packet.
template <typename T, int N>
class fifo final : public ReadPort<T>, public Consumer<T>
{
    static_assert(std::has_single_bit(unsigned{N}), "the counts must wrap on a slot boundary");

public:
    static constexpr int kCapacity = N;

    void OnData(const T& packet) override
    {
        const std::size_t size = packetSize(packet.header);
        std::unique_lock lock{m_mutex};
        if (held() == N)
            ++m_readCount;
        std::memcpy(&slot(m_writeCount++), &packet, size);
        const T* const next = &slot(m_writeCount);
        lock.unlock();
        // A slot has long left the cache when its turn comes, and the unlock waits for the copy.
        platform::prefetch(next, size);
    }

    void reset() override
    {
        const std::lock_guard lock{m_mutex};
        m_writeCount = m_readCount = 0;
    }

    int Read(T* out, int max) override
    {
        const std::lock_guard lock{m_mutex};
        const int count = std::clamp(max, 0, held());
        const int beforeWrap = std::min(count, N - static_cast<int>(m_readCount % N));
        out = std::copy_n(&slot(m_readCount), beforeWrap, out);
        std::copy_n(&slot(0), count - beforeWrap, out);
        m_readCount += count;
        return count;
    }

    /// Takes up to `max` packets without copying them: `visit` sees each, oldest first, in its
    /// slot. It runs under the queue's mutex, and so takes no other lock.
    template <typename Visitor>
    int drain(int max, Visitor&& visit)
    {
        const std::lock_guard lock{m_mutex};
        const int count = std::clamp(max, 0, held());
        for (int i = 0; i < count; ++i)
            visit(static_cast<const T&>(slot(m_readCount++)));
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
    int held() const { return static_cast<int>(m_writeCount - m_readCount); }
    T& slot(std::uint32_t count) { return m_slots[count % N]; }

    mutable std::mutex m_mutex;
    std::uint32_t m_writeCount = 0;
    std::uint32_t m_readCount = 0;
    ZeroedArray<T> m_slots = makeZeroedArray<T>(N);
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
    return queue.drain(max, [&](const kr_packet_t& packet) {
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

#pragma once

#include "sim/stream/pipe.h"

#include <atomic>
#include <functional>

namespace sim {

/// The FPGA's packet source. Between trigger() and the next arm() or stop(), each lane sends its
/// packet n (counted from 0) when n + 1 packet periods have passed since the trigger, with the
/// timestamp n x 30000 / packetsPerSecond. Lanes may come, go and change at any time.
///
/// What a test should know:
/// - The host receives whole buffers only, so the last few packets stay behind until more follow.
/// - Packets that fall due while the host has no read queued are never sent.
/// - Of one long advance of virtual time, only each lane's last `longestBurst` packets are sent.
///
/// Guarded by the device's mutex, which a test under virtual time need not take.
class DataStream
{
public:
    /// By default, more than any queue of the library holds.
    std::uint64_t longestBurst = 17'000;

    /// Ends a running acquisition, drops what is unsent, and waits for trigger().
    void arm();
    /// Starts the acquisition if it is armed, and does nothing otherwise.
    void trigger();
    /// Neither armed nor running afterwards.
    void stop();

    /// Waiting for the trigger.
    bool isArmed() const { return m_armed; }
    /// May be asked without the mutex.
    bool isRunning() const { return m_running; }

    /// For the headers from now on.
    void setSession(std::uint8_t session) { m_session = session; }
    void setStatus(std::uint8_t status) { m_status = status; }

    /// Sends bytes of the test's making, armed or not. Under virtual time, the library has
    /// processed all whole buffers when it returns.
    void inject(ByteString bytes);
    /// Inverts one byte of the next packet: 0 hits the magic word, 8 the CRC-protected timestamp.
    void corruptNextPacket(std::size_t offset) { m_corruptedOffset = offset; }
    /// The next packet of `source` claims `extra` samples more than it carries, under a CRC that
    /// fits the header: a fault that the CRC cannot see. The packets after it follow where its
    /// own payload ends.
    void inflateNextPacket(std::uint8_t source, std::uint16_t extra)
    {
        m_inflated = Inflation{source, extra};
    }

    /// In real time, how far the host may fall behind before packets are lost.
    std::size_t fifoBytes = 64 << 20;
    /// The packets lost that way. May be asked without the mutex.
    std::uint64_t overflowedPackets() const { return m_overflowed; }
    /// The most bytes that the host has ever been behind. May be asked without the mutex.
    std::uint64_t deepestBacklog() const { return m_deepestBacklog; }
    /// If set, the acquisition stands still through a longer pause of the host. Otherwise a busy
    /// machine would get the whole pause at once, faster than any hardware could send it.
    std::optional<Time> longestPause;
    /// If set, it tells the time since the trigger, in place of the clock.
    std::function<Time()> pacemaker;

    /// Works out these lanes' payloads now. Otherwise the stream thread does, after the trigger.
    void prepare(const std::vector<Lane>& lanes);

    /// If set, called on the drivers' stream thread each time it waits for a buffer, so that a
    /// benchmark can find that thread. Set it before the stream starts.
    std::function<void()> onHostWait;

    /// For the drivers: sends a batch of the packets that are due, and tells whether more are.
    bool produce(const std::vector<Lane>& lanes);
    StreamPipe& pipe() { return m_pipe; }

private:
    /// A lane, with its progress and the payloads that have been made for it so far.
    struct Source
    {
        Lane lane;
        std::uint64_t next = 0;
        std::uint64_t due = 0;
        std::vector<ByteString> payloads;

        const ByteString& payload(std::uint64_t index);
        const ByteString& nextPayload() { return payload(next); }
        void warmNextPayload() const;
    };

    void adopt(const std::vector<Lane>& lanes);
    void limitBacklog();
    Source* earliestSource();
    void append(Source& source, ByteString& batch);

    StreamPipe m_pipe;
    bool m_armed = false;
    std::atomic<bool> m_running = false;
    Time m_triggerTime{};
    Time m_lookedAt{}; ///< since the trigger
    std::vector<Source> m_sources;
    std::uint8_t m_session = 0;
    std::uint8_t m_status = 0;
    std::optional<std::size_t> m_corruptedOffset;
    struct Inflation
    {
        std::uint8_t source;
        std::uint16_t extra;
    };
    std::optional<Inflation> m_inflated;
    std::atomic<std::uint64_t> m_overflowed = 0;
    std::atomic<std::uint64_t> m_deepestBacklog = 0;
};

} // namespace sim

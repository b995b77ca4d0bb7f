#pragma once

#include "bench/load/chassis.h"

#include <KarvelonAPI.h>

#include <functional>

namespace load {

using Seconds = std::chrono::duration<double>;

inline constexpr int kQueuePackets = 16'384;
inline constexpr int kSourcesPerCard =
    std::ssize(chassis::kHeadstagePorts) * chassis::kDocks * chassis::kBases;

/// What a recorder has seen. Packets are counted over all of its sources.
struct Tally
{
    std::int64_t received = 0;
    /// Missing from the timestamps.
    std::int64_t lost = 0;
    /// Out of order, or with anything in them that was not sent.
    std::int64_t changed = 0;
    int fullestQueue = 0;
    /// From the trigger to the last packet.
    Seconds duration{};
};

/// An application's side of one full card: it reads every packet, and compares it with what was
/// sent. A call that the library refuses ends in an exception.
class Recorder
{
public:
    /// Opens the card and its four probes.
    explicit Recorder(int slot);
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder();

    int slot() const { return m_slot; }

    void arm() const;
    /// Triggers, and reads until each source has come to its `packets`-th packet. After each round
    /// of the sources, `onProgress` is told how far the hindmost has come.
    Tally record(std::int64_t packets, const std::function<void(std::int64_t)>& onProgress = {});

    /// The memory that it holds for comparing.
    std::size_t referenceBytes() const;

private:
    static constexpr int kPacketsPerRead = 256;

    struct Stream
    {
        chassis::Source source;
        std::vector<std::int16_t> rows;
        std::int64_t next = 0; ///< the timestamp that is due
    };

    int read(Stream& stream, std::int64_t end);
    void verify(Stream& stream, const Karvelonite::PacketInfo& info, const std::int16_t* row);

    int m_slot;
    std::vector<Stream> m_streams;
    std::vector<Karvelonite::PacketInfo> m_info;
    std::vector<std::int16_t> m_rows;
    Tally m_tally;
};

} // namespace load

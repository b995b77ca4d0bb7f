#pragma once

#include "bench/load/chassis.h"

#include <KarvelonAPI.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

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
    /// The processor time that the reader and the card's stream thread took, from the first
    /// packet read to the last. The comparing is not counted.
    Seconds readerTime{};
    Seconds streamTime{};
};

/// An application's side of one full card: it reads every packet, and compares it with what was
/// sent. It compares on a thread of its own, so that the reader's clock counts only what the
/// application and the library do. A call that the library refuses ends in an exception.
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

    /// The memory that it holds for comparing: the samples sent.
    std::size_t referenceBytes() const;
    /// What it has read and not yet compared, at most.
    std::size_t uncomparedBytes() const;

private:
    static constexpr int kPacketsPerRead = 256;
    /// Enough to keep the reader from waiting for the comparing in a sprint.
    static constexpr int kBatches = 32;

    struct Stream
    {
        chassis::Source source;
        std::vector<std::int16_t> rows;
        std::int64_t reached = 0; ///< as far as the reader knows: the timestamp after the last
        std::int64_t next = 0;    ///< as far as the comparing knows: the timestamp that is due
    };

    /// What one read brought.
    struct Batch
    {
        Stream* stream = nullptr;
        int count = 0;
        std::vector<Karvelonite::PacketInfo> info =
            std::vector<Karvelonite::PacketInfo>(kPacketsPerRead);
        std::vector<std::int16_t> rows =
            std::vector<std::int16_t>(std::size_t{kPacketsPerRead} * chassis::kChannels);
    };

    void readAll(std::int64_t packets, const std::function<void(std::int64_t)>& onProgress);
    int read(Stream& stream, std::int64_t end);

    Batch& emptyBatch();
    void handOver(Batch& batch);
    /// Compares the batches handed over until the reader is done.
    void compare();
    void endComparing();
    void verify(Stream& stream, const Karvelonite::PacketInfo& info, const std::int16_t* row);

    int m_slot;
    std::vector<Stream> m_streams;
    Tally m_tally;

    std::vector<Batch> m_batches = std::vector<Batch>(kBatches);
    std::mutex m_batchMutex;
    std::condition_variable m_batchMoved;
    std::vector<Batch*> m_empty;
    std::deque<Batch*> m_read;
    bool m_isReadingDone = false;
};

} // namespace load

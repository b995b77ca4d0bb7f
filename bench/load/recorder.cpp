/*
 * Reads the sixteen streams of a card through the library on the caller's thread, while a second
 * thread compares them with the simulator's samples. arm() has to come before each record(), which
 * resets the state, starts compare() and runs readAll(). A fixed set of batches goes round between
 * m_empty and m_read under m_batchMutex, and a batch that is in neither list belongs to the thread
 * that took it out. The two threads write different members of m_tally, so it needs no lock, but
 * it is complete only after the join.
 */
#include "bench/load/recorder.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <time.h>

namespace load {
namespace {

using namespace Karvelonite;
using namespace std::chrono_literals;
using chassis::kChannels;
using Clock = std::chrono::steady_clock;

constexpr auto kLongestSilence = 10s;
constexpr int kSyncClockBit = 0x40;

void check(KR_ErrorCode result)
{
    if (result == SUCCESS)
        return;
    char reason[256];
    getLastErrorMessage(reason, sizeof reason);
    throw std::runtime_error{std::string{getErrorMessage(result)} + ": " + reason};
}

// The clock is that of the calling thread, so both readings have to be taken on the reader's.
Seconds threadTime()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return std::chrono::seconds{time.tv_sec} + std::chrono::nanoseconds{time.tv_nsec};
}

} // namespace

Recorder::Recorder(int slot) : m_slot(slot)
{
    check(openBS(slot));
    for (const int port : chassis::kHeadstagePorts) {
        for (int dock = 1; dock <= chassis::kDocks; ++dock) {
            check(openProbe(slot, port, dock));
            check(init(slot, port, dock));
            for (int base = 0; base < chassis::kBases; ++base) {
                const chassis::Source source{slot, port, dock, base};
                // Batches point to these elements, so the vector must not grow after construction.
                m_streams.push_back({source, chassis::rowsOf(source)});
            }
        }
    }
}

Recorder::~Recorder()
{
    // The result goes unchecked, since an exception from check() would end the program here.
    closeBS(m_slot);
}

void Recorder::arm() const
{
    // Qualified, because the member of the same name hides the library's function.
    check(Karvelonite::arm(m_slot));
    chassis::prepare(m_slot);
}

Tally Recorder::record(std::int64_t packets, const std::function<void(std::int64_t)>& onProgress)
{
    m_tally = {};
    for (Stream& stream : m_streams)
        stream.reached = stream.next = 0;
    // The lists are rebuilt from m_batches, which also recovers batches that a run ended by an
    // exception left in m_read. No lock is needed before the second thread starts.
    m_read.clear();
    m_empty.clear();
    for (Batch& batch : m_batches)
        m_empty.push_back(&batch);
    m_isReadingDone = false;
    std::jthread comparing{[this] { compare(); }};
    try {
        readAll(packets, onProgress);
    } catch (...) {
        // The jthread's destructor joins, and compare() would wait for ever if it were not told
        // that the reading is over.
        endComparing();
        throw;
    }
    endComparing();
    comparing.join();
    return m_tally;
}

void Recorder::readAll(std::int64_t packets, const std::function<void(std::int64_t)>& onProgress)
{
    const auto start = Clock::now();
    auto lastHeard = start;
    std::optional<Seconds> readerStart;
    std::optional<Seconds> streamStart;
    check(setSWTrigger(m_slot));
    for (std::int64_t hindmost = 0; hindmost < packets;) {
        // Comes before the reading, with 0 at first: a sprint's card has nothing to send until
        // this callback allows it some packets.
        if (onProgress)
            onProgress(hindmost);
        int mostRead = 0;
        for (Stream& stream : m_streams)
            mostRead = std::max(mostRead, read(stream, packets));
        // Once a round: each wake-up of the comparing costs the reader a system call.
        m_batchMoved.notify_all();
        // No source filled a whole batch, so the queues are nearly empty. In real time, 1 ms
        // brings about 30 packets for each source.
        if (mostRead < kPacketsPerRead)
            std::this_thread::sleep_for(1ms);
        // By then the stream thread that the arm started has surely been seen.
        if (mostRead > 0 && !readerStart) {
            readerStart = threadTime();
            streamStart = chassis::streamThreadTime(m_slot);
        }

        const std::int64_t reached =
            std::ranges::min_element(m_streams, {}, &Stream::reached)->reached;
        // Stores the new position and compares the old one with it. Only the hindmost source
        // counts, so one silent probe ends the run even while the others still send.
        if (std::exchange(hindmost, reached) != reached)
            lastHeard = Clock::now();
        else if (Clock::now() - lastHeard > kLongestSilence)
            throw std::runtime_error{"a probe has stopped sending"};
    }
    const Seconds readerTime = threadTime() - readerStart.value_or(Seconds{});
    const Seconds streamTime = chassis::streamThreadTime(m_slot) - streamStart.value_or(Seconds{});
    m_tally.duration = lastHeard - start;
    m_tally.readerTime = readerTime;
    m_tally.streamTime = streamTime;
}

void Recorder::endComparing()
{
    {
        // Set under the mutex, or the change could fall between compare()'s test and its sleep,
        // and the wake-up would be missed.
        const std::lock_guard lock{m_batchMutex};
        m_isReadingDone = true;
    }
    m_batchMoved.notify_all();
}

int Recorder::read(Stream& stream, std::int64_t end)
{
    const auto [slot, port, dock, base] = stream.source;
    const auto source = static_cast<streamsource_t>(base);

    int waiting = 0;
    check(getPacketFifoStatus(slot, port, dock, source, &waiting, nullptr));
    m_tally.fullestQueue = std::max(m_tally.fullestQueue, waiting);

    // With 100 packets to go, 100 are asked for. A source at or past the end asks for none, while
    // the others catch up.
    const auto wanted = std::clamp<std::int64_t>(end - stream.reached, 0, kPacketsPerRead);
    Batch& batch = emptyBatch();
    check(readPackets(slot, port, dock, source, batch.info.data(), batch.rows.data(), kChannels,
                      static_cast<int>(wanted), &batch.count));
    batch.stream = &stream;
    // Taken from the timestamp and not from the count, so that lost packets do not keep a source
    // from reaching the end.
    if (batch.count > 0)
        stream.reached = std::int64_t{batch.info[batch.count - 1].timestamp} + 1;
    handOver(batch);
    return batch.count;
}

Recorder::Batch& Recorder::emptyBatch()
{
    std::unique_lock lock{m_batchMutex};
    // handOver() wakes nobody, so compare() may still be asleep with all the batches in m_read.
    // Without this call both threads would wait for each other.
    if (m_empty.empty())
        m_batchMoved.notify_all();
    m_batchMoved.wait(lock, [&] { return !m_empty.empty(); });
    Batch* const batch = m_empty.back();
    m_empty.pop_back();
    return *batch;
}

void Recorder::handOver(Batch& batch)
{
    const std::lock_guard lock{m_batchMutex};
    // A batch without packets goes straight back. The others queue up in the order of reading,
    // which verify() relies on.
    if (batch.count == 0)
        m_empty.push_back(&batch);
    else
        m_read.push_back(&batch);
}

void Recorder::compare()
{
    std::unique_lock lock{m_batchMutex};
    for (;;) {
        m_batchMoved.wait(lock, [&] { return !m_read.empty() || m_isReadingDone; });
        // Reached with the reading done, but only after the last batch has been taken out, so
        // everything handed over gets compared.
        if (m_read.empty())
            return;
        Batch& batch = *m_read.front();
        m_read.pop_front();
        // The comparing runs unlocked, so that the reader can go on taking and handing over
        // batches.
        lock.unlock();
        for (std::ptrdiff_t i = 0; i < batch.count; ++i)
            verify(*batch.stream, batch.info[i], &batch.rows[i * kChannels]);
        lock.lock();
        m_empty.push_back(&batch);
        m_batchMoved.notify_all();
    }
}

void Recorder::verify(Stream& stream, const PacketInfo& info, const std::int16_t* row)
{
    const std::int64_t timestamp = info.timestamp;
    // The source repeats its rows, so the position wraps: with P rows, timestamp P + 1 is compared
    // with row 1.
    const std::int16_t* const sent = &stream.rows[timestamp * kChannels % stream.rows.size()];
    const bool isIntact = timestamp >= stream.next && (info.status & ~kSyncClockBit) == 0 &&
                          info.sampleCount == kChannels && std::equal(row, row + kChannels, sent);

    ++m_tally.received;
    m_tally.changed += !isIntact;
    // With 100 due, timestamp 103 adds 3 and makes 104 due. A late or repeated packet adds nothing
    // here and counts as changed.
    m_tally.lost += std::max<std::int64_t>(timestamp - stream.next, 0);
    stream.next = timestamp + 1;
}

std::size_t Recorder::referenceBytes() const
{
    // Holds because rowsOf() returns the same number of rows for each source.
    return m_streams.size() * m_streams.front().rows.size() * sizeof(std::int16_t);
}

std::size_t Recorder::uncomparedBytes() const
{
    const Batch& batch = m_batches.front();
    // The rows alone come to 32 * 256 * 384 * 2 = 6,291,456 bytes.
    return m_batches.size() *
           (batch.info.size() * sizeof(PacketInfo) + batch.rows.size() * sizeof(std::int16_t));
}

} // namespace load

/*
 * Turns elapsed time into packets: produce() works out how many packets each lane owes since the
 * trigger, drops those that cannot be sent, and pushes a batch of the rest to the pipe in the
 * order they fell due. A Source holds a lane's progress and its cached payloads, and is kept
 * across acquisitions while the lane stays the same. An acquisition needs arm() and then
 * trigger(), which sets the progress back to 0.
 */
#include "sim/stream/datastream.h"

#include <algorithm>
#include <utility>

namespace sim {
namespace {

constexpr std::size_t kBatchBytes = 112 << 10;
constexpr std::size_t kLongestPacket = 3088;

// Rounds down, so a period under way does not count: 1.9 ms at 1000 packets per second gives 1,
// and only packet 0 is due.
std::uint64_t packetsWithin(Time time, const Lane& lane)
{
    return time.count() * lane.signal.packetsPerSecond / Time{1s}.count();
}

} // namespace

void DataStream::arm()
{
    stop();
    m_pipe.discardData();
    m_armed = true;
}

void DataStream::trigger()
{
    if (!std::exchange(m_armed, false))
        return;
    m_triggerTime = now();
    m_lookedAt = {};
    for (Source& source : m_sources)
        source.next = 0;
    m_running = true;
}

void DataStream::stop()
{
    m_armed = false;
    m_running = false;
}

void DataStream::inject(ByteString bytes)
{
    m_pipe.push(std::move(bytes));
    if (timeIsVirtual())
        m_pipe.settle();
}

void DataStream::prepare(const std::vector<Lane>& lanes)
{
    adopt(lanes);
    for (Source& source : m_sources)
        for (std::uint64_t index = 0; index < Signal::kPeriod; ++index)
            source.payload(index);
}

bool DataStream::produce(const std::vector<Lane>& lanes)
{
    if (!m_running)
        return false;
    adopt(lanes);
    // Moves the trigger later so that at most longestPause has passed since the last look. Last
    // look at 100 ms, limit 50 ms, now 400 ms: the trigger moves by 250 ms and the stream stands
    // at 150 ms. The max() keeps a short pause from moving it back.
    if (longestPause)
        m_triggerTime = std::max(m_triggerTime, now() - m_lookedAt - *longestPause);
    m_lookedAt = pacemaker ? pacemaker() : now() - m_triggerTime;
    const bool heard = m_pipe.hasListener();
    for (Source& source : m_sources) {
        source.due = packetsWithin(m_lookedAt, source.lane);
        if (!heard)
            source.next = source.due;
    }
    if (!earliestSource())
        return false;
    limitBacklog();

    ByteString batch = m_pipe.spare();
    batch.reserve(kBatchBytes + kLongestPacket);
    Source* source = nullptr;
    // The source is looked up before the size is checked, so after a full batch it still tells
    // whether more is due. The last packet may cross kBatchBytes, hence the larger reserve.
    while ((source = earliestSource()) && batch.size() < kBatchBytes)
        append(*source, batch);
    m_pipe.push(std::move(batch));
    return source != nullptr;
}

/// A lane that has not changed keeps its payloads; any other joins where the stream stands.
void DataStream::adopt(const std::vector<Lane>& lanes)
{
    if (std::ranges::equal(lanes, m_sources, {}, {}, &Source::lane))
        return;
    std::vector<Source> sources;
    for (const Lane& lane : lanes) {
        const auto known = std::ranges::find(m_sources, lane, &Source::lane);
        if (known == m_sources.end()) {
            sources.push_back({lane, packetsWithin(m_lookedAt, lane)});
        } else {
            sources.push_back(std::move(*known));
            // Removed once claimed, so that a lane listed twice does not find the moved-from
            // Source again.
            m_sources.erase(known);
        }
    }
    m_sources = std::move(sources);
}

void DataStream::limitBacklog()
{
    if (timeIsVirtual()) {
        // With 20,000 packets unsent and a longestBurst of 17,000, next advances by 3,000. The
        // unsigned differences need next <= due, so a pacemaker must not run backwards.
        for (Source& source : m_sources)
            source.next = source.due - std::min(source.due - source.next, longestBurst);
        return;
    }

    std::uint64_t backlog = 0;
    for (Source& source : m_sources)
        backlog +=
            (source.due - source.next) * (sizeof Header{}.encode() + source.nextPayload().size());
    m_deepestBacklog = std::max<std::uint64_t>(m_deepestBacklog, backlog);
    if (backlog <= fifoBytes)
        return;
    for (Source& source : m_sources) {
        // Each lane loses the same share, its oldest packets first: with 80 MiB behind and room
        // for 64, a lane with 1000 packets due loses 200.
        const std::uint64_t lost = (source.due - source.next) * (backlog - fifoBytes) / backlog;
        source.next += lost;
        m_overflowed += lost;
    }
}

DataStream::Source* DataStream::earliestSource()
{
    const auto isBefore = [](const Source& a, const Source& b) {
        // Compares the due times (next + 1) / packetsPerSecond, cross-multiplied to stay exact in
        // integers. Packet 2 at 2500 per second is due at 1.2 ms, after packet 29 at 30,000 per
        // second, due at 1 ms.
        return (a.next + 1) * b.lane.signal.packetsPerSecond <
               (b.next + 1) * a.lane.signal.packetsPerSecond;
    };
    Source* earliest = nullptr;
    for (Source& source : m_sources)
        if (source.next < source.due && (!earliest || isBefore(source, *earliest)))
            earliest = &source;
    return earliest;
}

void DataStream::append(Source& source, ByteString& batch)
{
    const std::size_t start = batch.size();
    Header made = headerOf(source.lane, source.next, m_session, m_status);
    // Must precede encode(), so that the CRC covers the inflated count. The request waits until
    // its source has a packet.
    if (m_inflated && m_inflated->source == made.sourceID) {
        made.sampleCount += m_inflated->extra;
        m_inflated.reset();
    }
    const auto header = made.encode();
    const ByteString& payload = source.nextPayload();
    batch.insert(batch.end(), header.begin(), header.end());
    batch.insert(batch.end(), payload.begin(), payload.end());
    ++source.next;
    source.warmNextPayload();

    if (m_corruptedOffset) {
        batch.at(start + *m_corruptedOffset) ^= 0xFF;
        m_corruptedOffset.reset();
    }
}

/// A full card's payloads outgrow the cache, and a benchmark would measure the wait for them.
void DataStream::Source::warmNextPayload() const
{
    constexpr std::size_t kCacheLine = 64;
    const ByteString& bytes = payloads[next % Signal::kPeriod];
    for (std::size_t at = 0; at < bytes.size(); at += kCacheLine)
        __builtin_prefetch(&bytes[at]);
}

const ByteString& DataStream::Source::payload(std::uint64_t index)
{
    payloads.resize(Signal::kPeriod);
    ByteString& bytes = payloads[index % Signal::kPeriod];
    // Empty means not made yet. Later indexes reuse the entry modulo kPeriod, which relies on the
    // signal repeating after that many packets.
    if (bytes.empty())
        bytes = payloadOf(lane, index);
    return bytes;
}

} // namespace sim

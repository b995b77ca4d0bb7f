#include "bench/load/recorder.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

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

} // namespace

Recorder::Recorder(int slot)
    : m_slot(slot), m_info(kPacketsPerRead), m_rows(std::size_t{kPacketsPerRead} * kChannels)
{
    check(openBS(slot));
    for (const int port : chassis::kHeadstagePorts) {
        for (int dock = 1; dock <= chassis::kDocks; ++dock) {
            check(openProbe(slot, port, dock));
            check(init(slot, port, dock));
            for (int base = 0; base < chassis::kBases; ++base) {
                const chassis::Source source{slot, port, dock, base};
                m_streams.push_back({source, chassis::rowsOf(source)});
            }
        }
    }
}

Recorder::~Recorder()
{
    closeBS(m_slot);
}

void Recorder::arm() const
{
    check(Karvelonite::arm(m_slot));
    chassis::prepare(m_slot);
}

Tally Recorder::record(std::int64_t packets, const std::function<void(std::int64_t)>& onProgress)
{
    m_tally = {};
    for (Stream& stream : m_streams)
        stream.next = 0;

    const auto start = Clock::now();
    auto lastHeard = start;
    check(setSWTrigger(m_slot));
    for (std::int64_t hindmost = 0; hindmost < packets;) {
        if (onProgress)
            onProgress(hindmost);
        int mostRead = 0;
        for (Stream& stream : m_streams)
            mostRead = std::max(mostRead, read(stream, packets));
        if (mostRead < kPacketsPerRead)
            std::this_thread::sleep_for(1ms);

        const std::int64_t reached = std::ranges::min_element(m_streams, {}, &Stream::next)->next;
        if (std::exchange(hindmost, reached) != reached)
            lastHeard = Clock::now();
        else if (Clock::now() - lastHeard > kLongestSilence)
            throw std::runtime_error{"a probe has stopped sending"};
    }
    m_tally.duration = lastHeard - start;
    return m_tally;
}

int Recorder::read(Stream& stream, std::int64_t end)
{
    const auto [slot, port, dock, base] = stream.source;
    const auto source = static_cast<streamsource_t>(base);

    int waiting = 0;
    check(getPacketFifoStatus(slot, port, dock, source, &waiting, nullptr));
    m_tally.fullestQueue = std::max(m_tally.fullestQueue, waiting);

    const auto wanted = std::clamp<std::int64_t>(end - stream.next, 0, kPacketsPerRead);
    int count = 0;
    check(readPackets(slot, port, dock, source, m_info.data(), m_rows.data(), kChannels,
                      static_cast<int>(wanted), &count));
    for (std::ptrdiff_t i = 0; i < count; ++i)
        verify(stream, m_info[i], &m_rows[i * kChannels]);
    return count;
}

void Recorder::verify(Stream& stream, const PacketInfo& info, const std::int16_t* row)
{
    const std::int64_t timestamp = info.timestamp;
    const std::int16_t* const sent = &stream.rows[timestamp * kChannels % stream.rows.size()];
    const bool isIntact = timestamp >= stream.next && (info.status & ~kSyncClockBit) == 0 &&
                          info.sampleCount == kChannels && std::equal(row, row + kChannels, sent);

    ++m_tally.received;
    m_tally.changed += !isIntact;
    m_tally.lost += std::max<std::int64_t>(timestamp - stream.next, 0);
    stream.next = timestamp + 1;
}

std::size_t Recorder::referenceBytes() const
{
    return m_streams.size() * m_streams.front().rows.size() * sizeof(std::int16_t);
}

} // namespace load

/*
 * Stands between the stream thread, which puts packets into a probe's queues, and the callers that
 * read them. createQueues has to come before bindSource, which adds source IDs to the binding;
 * releaseQueues undoes both. Readers share ownership of the queues, so they stay alive while a
 * read is running even if the probe is closed. m_queuesMutex guards the pointer to the queues, not
 * their contents.
 */
#include "probe/streamingprobe.h"

#include "core/parameters.h"
#include "core/scopeexit.h"
#include "core/wait.h"
#include "device/bscport.h"
#include "device/flex.h"
#include "device/headstage.h"

#include <deque>

namespace Karvelonite {

/// The side of a probe that the stream thread sees.
class streamingprobe::Queues final : public PacketConsumer
{
public:
    // The mask works only if queueCount is a power of two. With 2 queues it is 1, so source IDs 6
    // and 7 go to queues 0 and 1.
    explicit Queues(const ProbeStream& stream)
        : m_sourceMask(stream.queueCount - 1), m_emptiedOnArming(stream.emptiedOnArming)
    {
        for (int i = 0; i < stream.queueCount; ++i)
            m_queues.emplace_back(stream.property.LargestPacketSize());
    }

    ProbeQueue& at(int index) { return m_queues.at(index); }
    std::size_t largestPacket() const { return m_queues.front().largestPacket(); }

    void OnData(const kr_packet_t& packet) override
    {
        m_queues[packet.header.sourceID & m_sourceMask].OnData(packet);
    }

    void reset() override
    {
        if (m_emptiedOnArming)
            for (ProbeQueue& queue : m_queues)
                queue.reset();
    }

private:
    // A deque does not move its elements as it grows at the end, so a ProbeQueue need not be
    // movable.
    std::deque<ProbeQueue> m_queues;
    unsigned m_sourceMask;
    bool m_emptiedOnArming;
};

streamingprobe::streamingprobe(flex& parent, std::optional<i2cbusdevice> device,
                               const ProbeStream& stream)
    : probe(parent, std::move(device)), StreamSourceProperty(stream.property), m_stream(stream)
{}

streamingprobe::~streamingprobe() = default;

bool streamingprobe::OnOpen()
{
    // Queues made before a later step of opening throws are released again.
    const ScopeFailure undo{[this] { releaseQueues(); }};
    probe::OnOpen();
    bringUp();
    return true;
}

void streamingprobe::OnClose()
{
    // The queues go last, after shutDown, and also if closing throws.
    const ScopeExit release{[this] { releaseQueues(); }};
    probe::OnClose();
    shutDown();
}

void streamingprobe::createQueues()
{
    auto queues = std::make_shared<Queues>(m_stream);
    // The binding refers to the queues without owning them. They are published to readers only
    // after it exists, so if it cannot be made, m_queues stays as it was.
    m_binding.emplace(*GetBasestation().streamProcessor(), *queues, queues->largestPacket());
    const std::lock_guard lock{m_queuesMutex};
    m_queues = std::move(queues);
}

void streamingprobe::bindSource(streamsource_t source)
{
    // A source without an ID, or a call before createQueues, is silently ignored.
    if (const auto id = TryGetStreamSourceID(source); id && m_binding)
        m_binding->add(*id);
}

void streamingprobe::releaseQueues() noexcept
{
    // The binding has to go first, as it refers to the queues and the reset below may destroy
    // them.
    m_binding.reset();
    const std::lock_guard lock{m_queuesMutex};
    m_queues.reset();
}

std::shared_ptr<ProbeQueue> streamingprobe::queue(int index) const
{
    const std::lock_guard lock{m_queuesMutex};
    if (!isOpen() || !m_queues)
        return nullptr;
    // The pointer leads to one queue but shares ownership of the whole set.
    return {m_queues, &m_queues->at(index)};
}

std::optional<int> streamingprobe::queueIndex(streamsource_t, const char*) const
{
    return 0;
}

std::optional<std::uint8_t> streamingprobe::TryGetStreamSourceID(streamsource_t source)
{
    return GetBasestation().getStreamSourceID(GetPort().index(), getFlex().dock(), m_stream.decoder,
                                              source);
}

int streamingprobe::ReadPackets(streamsource_t source, PacketInfo* info, std::int16_t* samples,
                                int channels, int maxPackets)
{
    // The probe may close between this check and the lock, so queue() tests isOpen again. A closed
    // probe yields 0 packets, not an error.
    const auto index = isOpen() ? queueIndex(source, "ReadPackets") : std::nullopt;
    const auto packets = index ? queue(*index) : nullptr;
    return packets ? takePackets(*packets, info, samples, channels, maxPackets) : 0;
}

void streamingprobe::GetFifoStatus(streamsource_t source, int* filled, int* free)
{
    const auto index = isOpen() ? queueIndex(source, "GetFifoStatus") : std::nullopt;
    if (const auto packets = index ? queue(*index) : nullptr) {
        packets->GetStatus(filled, free);
        return;
    }
    // Without a queue both counts read 0; either pointer may be null here.
    for (int* const count : {filled, free})
        if (count)
            *count = 0;
}

// The line is low during the reset. The call blocks for both times together.
void streamingprobe::pulseResetLine(std::chrono::milliseconds low,
                                    std::chrono::milliseconds settling)
{
    GetHeadstage().setREC_NRESET(false);
    sleep_ms(low);
    GetHeadstage().setREC_NRESET(true);
    sleep_ms(settling);
}

void streamingprobe::sendCorrection(int channel, CalibrationType type, double value)
{
    // The address counts docks from 1, whereas dock() starts at 0: dock 0 is sent as 1.
    const ChannelAddress address{GetPort().number(), getFlex().dock() + 1, channel};
    GetBasestation().SetChannelCalibration(address, type, value);
}

double streamingprobe::signedGain(double factor)
{
    return krglobalsettings::instance().negateGainCorrection() ? -factor : factor;
}

} // namespace Karvelonite

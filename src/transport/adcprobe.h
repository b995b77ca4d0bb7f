#pragma once

#include "transport/fifo.h"
#include "transport/streamsource.h"

namespace Karvelonite {

/// Where the packets of the USB box's auxiliary ADC wait for the application.
class ADCProbe final : public PacketConsumer, public StreamSourceProperty
{
public:
    explicit ADCProbe(const StreamSourceProperty& property)
        : StreamSourceProperty(property), m_queue(LargestPacketSize())
    {}

    void OnData(const kr_packet_t& packet) override { m_queue.OnData(packet); }
    void reset() override { clear(); }
    void clear() { m_queue.reset(); }

    /// See takePackets().
    int ReadPackets(PacketInfo* info, std::int16_t* samples, int channels, int max)
    {
        return takePackets(m_queue, info, samples, channels, max);
    }

    /// Either output may be null.
    void GetFifoStatus(int* filled, int* free) const { m_queue.GetStatus(filled, free); }

    /// For the stream processor, which counts a larger packet as corrupt.
    std::size_t largestPacket() const { return m_queue.largestPacket(); }

private:
    AuxiliaryQueue m_queue;
};

} // namespace Karvelonite

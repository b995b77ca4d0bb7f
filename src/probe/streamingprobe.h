#pragma once

#include "device/basestation.h"
#include "device/probe.h"
#include "transport/fifo.h"
#include "transport/streamprocessor.h"
#include "transport/streamsource.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace Karvelonite {

/// What sets one family's stream apart.
struct ProbeStream
{
    StreamSourceProperty property;
    PSBDecoderType decoder;
    /// 1, 2 or 4. The low bits of a packet's source identifier choose its queue.
    int queueCount = 1;
    bool emptiedOnArming = true;
};

/// A probe that sends packets. It has queues, and is bound to the stream, only while it is open:
/// whichever step of opening or closing fails, nothing stays behind.
class streamingprobe : public probe, public StreamSourceProperty
{
public:
    std::optional<std::uint8_t> TryGetStreamSourceID(streamsource_t source) override;
    int ReadPackets(streamsource_t source, PacketInfo* info, std::int16_t* samples, int channels,
                    int maxPackets) override;
    void GetFifoStatus(streamsource_t source, int* filled, int* free) override;

    /// Null while the probe is closed. A reader keeps the queue alive, should another thread close
    /// the probe meanwhile.
    std::shared_ptr<ProbeQueue> queue(int index) const;

    /// Holds the probes of the port in reset for `low`, and then gives them `settling`.
    void pulseResetLine(std::chrono::milliseconds low, std::chrono::milliseconds settling);

protected:
    streamingprobe(flex& parent, std::optional<i2cbusdevice> device, const ProbeStream& stream);
    ~streamingprobe() override;

    void OnClose() override;

    /// The family's part of opening, with the stream stopped. It calls createQueues() and then
    /// bindSource() at the points that its hardware needs.
    virtual void bringUp() = 0;
    /// The family's part of closing, with the stream stopped.
    virtual void shutDown() {}
    /// The queue that serves `source`, if any does. By default the only one serves them all.
    virtual std::optional<int> queueIndex(streamsource_t source, const char* operation) const;

    void createQueues();
    /// Does nothing if the basestation does not carry that stream.
    void bindSource(streamsource_t source);

    void sendCorrection(int channel, CalibrationType type, double value);
    /// A gain factor from a calibration file, with the sign that the global parameter asks for.
    static double signedGain(double factor);

private:
    class Queues;

    bool OnOpen() final;
    void releaseQueues() noexcept;

    ProbeStream m_stream;
    mutable std::mutex m_queuesMutex;
    std::shared_ptr<Queues> m_queues;
    std::optional<StreamBinding> m_binding;
};

} // namespace Karvelonite

#pragma once

#include "KarvelonAPI.h"

#include <cstdint>

namespace Karvelonite {

/// The receiving end of a stream.
template <typename T>
class Consumer
{
public:
    virtual ~Consumer() = default;

    /// Runs on the stream thread, and does not throw. `element` is valid only during the call.
    virtual void OnData(const T& element) = 0;
    /// Forgets what has been buffered.
    virtual void reset() = 0;
};

/// The application's end of a queue.
template <typename T>
class ReadPort
{
public:
    virtual ~ReadPort() = default;

    /// Copies out up to `max` of the oldest elements and returns their number. Never waits.
    virtual int Read(T* out, int max) = 0;
    /// Either output may be null.
    virtual void GetStatus(int* filled, int* free) const = 0;
};

/// A piece of the stream as it came from the driver, cut without regard to packets.
template <typename T>
struct rawbuffer
{
    const T* data;
    std::uint64_t count;
};

using RawBuffer = rawbuffer<std::uint8_t>;
using RawConsumer = Consumer<RawBuffer>;
using PacketConsumer = Consumer<kr_packet_t>;

} // namespace Karvelonite

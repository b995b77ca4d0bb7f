#pragma once

#include "core/parameters.h"
#include "transport/ftdidevices.h"
#include "transport/streamprovider.h"
#include "transport/zeroedarray.h"

#include <atomic>
#include <thread>

namespace Karvelonite {

/// The USB box's stream: a ring of overlapped reads, served by a thread of its own.
class ftdiStream final : public krStreamProvider
{
public:
    static constexpr D3xx::Pipe kPipe = 0x83;
    /// How long a read waits for data, and so how long a stop can take. A buffer must fill well
    /// within it even at the longest stream latency, or the pipe would cut it short.
    static constexpr std::uint32_t kTimeoutMs = krglobalsettings::kLongestLatencyUs / 1000 + 200;

    /// `device` is borrowed from the transport.
    ftdiStream(const D3xx& driver, D3xx::Handle device) : m_driver(driver), m_device(device) {}
    ~ftdiStream() override { stop(); }

    void OnStop() override;

private:
    struct Slot
    {
        std::uint8_t* buffer = nullptr;
        std::uint32_t transferred = 0;
        D3xx::Overlapped record{};
        bool initialized = false;
    };

    void OnStart(int count, std::size_t size, std::size_t extra) override;

    void allocateRing(int count, std::size_t stride);
    void queueRing(const Origin& origin);
    void releaseRing(const Origin& origin);
    D3xx::Status queueRead(Slot& slot);

    void ReadStream();
    bool serve(Slot& slot, const Origin& origin);
    static std::string failureOf(D3xx::Status status);
    void endByItself(const Origin& origin, std::string cause, std::string_view ending);

    const D3xx& m_driver;
    D3xx::Handle m_device;
    std::uint32_t m_readSize = 0;
    ZeroedArray<std::uint8_t> m_storage;
    std::vector<Slot> m_ring;
    std::atomic<bool> m_stopping = false;
    std::thread m_reader;
};

} // namespace Karvelonite

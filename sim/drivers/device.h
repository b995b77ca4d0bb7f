#pragma once

#include "sim/core/registers.h"
#include "sim/stream/datastream.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace sim {

/// A basestation as a driver sees it: registers and a stream. A model derives from UsbDevice or
/// PciDevice, maps its registers, drives `stream` from them, and overrides lanes().
///
/// The drivers hold `mutex` round every register access and every call of lanes(), so models need
/// no locks. Under virtual time only the threads that call the library or advance the clock get
/// there, so a test looks at the models, and changes them, without the mutex.
class Device
{
public:
    virtual ~Device() = default;

    /// What is being sent at this moment. Asked about once a millisecond while the stream runs.
    virtual std::vector<Lane> lanes() { return {}; }

    /// Pulls the cable: the stream ends with an error, and handles opened so far fail for good.
    void unplug();
    void plug();
    bool isPlugged() const { return m_connection % 2 == 0; }

    std::mutex mutex;
    RegisterMap registers;
    DataStream stream;

    // The rest is for the drivers.

    /// Differs after each unplug() and plug().
    unsigned connection() const { return m_connection; }
    /// Under virtual time: sends all that is due, and waits until the host has processed it.
    void catchUp();
    /// Waits a millisecond at most for the oldest read. In real time, this is what makes packets.
    std::optional<StreamPipe::Completion> awaitRead();

private:
    bool produce();

    std::atomic<unsigned> m_connection = 0;
    std::mutex m_catchUpMutex;
};

/// A device behind D3XX.
class UsbDevice : public Device
{
public:
    static constexpr std::uint32_t kHighSpeed = 2;
    static constexpr std::uint32_t kSuperSpeed = 4;

    explicit UsbDevice(std::string serial, std::string descriptionText = "Karvelon Dorvak")
        : serialText(std::move(serial)), description(std::move(descriptionText))
    {}

    std::string serialText;
    std::string description;
    std::uint32_t flags = kSuperSpeed;
    std::uint32_t driverVersion = 0x0103'0010; ///< binary-coded decimal: 1.3.10
    /// Whether a read of the stream that times out reports the bytes that it took. A driver that
    /// does not takes none, so that they wait for the next read, and writes no count at all: the
    /// host's count keeps whatever it held before.
    bool timeoutReportsCount = true;

    /// Sees every register request, and may spoil its reply.
    std::function<void(ConstBytes request, Bytes reply)> wiretap;

    /// For the driver: carries out a request of the register protocol.
    ByteString answer(ConstBytes request);
    /// For the driver: the connection() on which a handle is open, if one is.
    std::optional<unsigned> openOn;
    /// Rises with each handle opened on it.
    int timesOpened = 0;
};

/// A device behind FpgaManager.
class PciDevice : public Device
{
public:
    explicit PciDevice(int deviceIndex) : index(deviceIndex) {}

    /// While it does not, every register access fails.
    virtual bool responds() const { return true; }

    /// The number in its URL.
    const int index;
    /// Rises with each reset of the link.
    int timesOpened = 0;
};

} // namespace sim

#pragma once

#include "transport/ftdidevices.h"
#include "transport/regio.h"

#include <array>
#include <mutex>

namespace Karvelonite {

class ftdiStream;

/// The link to a USB box. Each register access is a request on one pipe and its reply on another.
class ftdiIO final : public krIO, public std::enable_shared_from_this<ftdiIO>
{
public:
    static constexpr Version kMinimumDriverVersion{1, 3, 10};

    /// The box's one transport, opened if nobody holds it yet. Null if the box cannot be opened,
    /// or its driver is too old.
    static std::shared_ptr<ftdiIO> TryCreate(const std::string& serial);

    /// Forgets a box whose transport no longer exists; false if there is no such box.
    static bool ReleaseDevice(const std::string& serial);

    /// The driver version of the first box that tells it.
    static std::optional<Version> checkFtdiDriver();

    ~ftdiIO() override;

    void Write(std::uint32_t address, ConstBytes data, Addressing addressing) override;
    void Write(std::uint32_t address, std::uint32_t value) override;
    void Read(std::uint32_t address, Bytes data, Addressing addressing) override;
    std::uint32_t Read(std::uint32_t address) override;
    /// Reads the whole field as a block, and adds no terminator.
    void readString(std::uint32_t address, char* text, std::size_t length) override;

    std::string GetName() const override { return "ftdiIO"; }
    /// The reference keeps the transport alive too.
    std::shared_ptr<krStreamProvider> getStreamProvider() override;
    void reset() override;

private:
    using DeviceHandle = std::unique_ptr<void, D3xx::Status (*)(D3xx::Handle)>;
    struct Transaction;

    ftdiIO(const D3xx& driver, DeviceHandle handle);

    static D3xx::Status openDevice(const D3xx& driver, const std::string& serial,
                                   DeviceHandle& handle);
    static std::optional<Version> driverVersionOf(const std::string& serial);

    void transact(const Transaction& transaction, const Origin& origin);
    void sendRequest(const Transaction& transaction, const Origin& origin);
    void receiveReply(const Transaction& transaction, const Origin& origin);
    void flushPipes();

    const D3xx& m_driver;
    DeviceHandle m_handle;
    std::unique_ptr<ftdiStream> m_stream;

    std::mutex m_mutex;
    std::array<std::uint8_t, 2048> m_buffer{};
    bool m_outOfStep = false;
};

} // namespace Karvelonite

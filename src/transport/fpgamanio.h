#pragma once

#include "platform/fpgamanager.h"
#include "transport/regio.h"

#include <mutex>
#include <optional>

namespace Karvelonite {

using platform::FpgaManager;
class fpgamanStream;

/// The link to a PXIe card.
class fpgamanIO final : public krIO, public std::enable_shared_from_this<fpgamanIO>
{
public:
    /// A card's transport, not yet open. Null if there is no such card, or no library.
    static std::shared_ptr<fpgamanIO> tryOpenDevice(int index);
    /// Why no card can be found, as "the PXI platform has no driver: FpgaManager could not be
    /// loaded (...)"; nothing while the library is there.
    static std::optional<std::string> missingDriver();

    ~fpgamanIO() override;

    using krIO::Write;
    void Write(std::uint32_t address, ConstBytes data, Addressing addressing) override;
    void Read(std::uint32_t address, Bytes data, Addressing addressing) override;
    std::uint32_t Read(std::uint32_t address) override;

    std::string GetName() const override { return m_url; }
    /// The reference keeps the transport alive too.
    std::shared_ptr<krStreamProvider> getStreamProvider() override;

    /// Stops the stream, and closes and reopens an open link. If that fails, the next access
    /// tries again.
    void reset() override;

    /// Valid until the link is closed or reset.
    FpgaManager::Object getStreamHandle();

private:
    using Object = FpgaManager::Object;
    using Status = FpgaManager::Status;

    fpgamanIO(const FpgaManager& driver, int index);

    void OnOpen() override;
    void OnClose() override;

    Status createDevice();
    Status createAccess();
    void connect();
    Status disconnect();
    void ensureConnected();
    void check(Status status) const;

    const FpgaManager& m_driver;
    const std::string m_url;
    std::unique_ptr<fpgamanStream> m_provider;

    std::mutex m_mutex;
    Object m_device = nullptr;
    Object m_access = nullptr;
    Object m_stream = nullptr;
    bool m_connected = false;
};

} // namespace Karvelonite

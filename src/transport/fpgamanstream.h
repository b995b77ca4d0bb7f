#pragma once

#include "transport/fpgamanio.h"
#include "transport/streamprovider.h"
#include "transport/zeroedarray.h"

#include <atomic>
#include <mutex>

namespace Karvelonite {

/// The PXIe card's stream: one transfer a buffer, completed on FpgaManager's own thread.
class fpgamanStream final : public krStreamProvider
{
public:
    /// The transport owns the provider, and closes the stream object before it destroys it.
    fpgamanStream(const FpgaManager& driver, fpgamanIO& io) : m_driver(driver), m_io(io) {}
    ~fpgamanStream() override { DeallocateBuffers(); }

    void OnStop() override;

private:
    struct TransferDescriptor
    {
        ZeroedArray<std::uint8_t> buffer;
        std::uint32_t size = 0;
        fpgamanStream* owner = nullptr;
        FpgaManager::Object transfer = nullptr;
    };

    void OnStart(int count, std::size_t size, std::size_t extra) override;

    void AllocateStreamBuffers(int count, std::size_t size, std::size_t extra);
    void createTransfer(TransferDescriptor& descriptor, const Origin& origin);
    void DeallocateBuffers();
    void queueAll();
    FpgaManager::Status queue(const TransferDescriptor& descriptor);
    void endDelivery();

    static void fpgamngr_transfercallback(FpgaManager::Status status, void*, void* context, void*);
    void OnTransferCallback(const TransferDescriptor& descriptor);
    void leaveRing(std::string_view cause, FpgaManager::Status status);

    const FpgaManager& m_driver;
    fpgamanIO& m_io;
    FpgaManager::Object m_stream = nullptr;
    std::vector<TransferDescriptor> m_descriptors;

    std::atomic<bool> m_delivering = false;
    std::mutex m_deliveryMutex; ///< held while buffers are delivered or queued
    int m_inRing = 0;           ///< transfers queued; guarded by the delivery mutex
};

} // namespace Karvelonite

/*
 * Receives a card's stream through a ring of buffers, each tied to one driver transfer. A start
 * resets the link, takes the stream handle, allocates buffers and transfers, opens the stream and
 * queues the whole ring. From then on the driver's callback delivers a filled buffer and queues it
 * again. The callback shares the delivery mutex and the m_delivering flag with the threads that
 * start and stop the stream. A stop ends delivery first, then closes the stream, and frees the
 * buffers last.
 */
#include "transport/fpgamanstream.h"

#include "core/reentrantlock.h"

namespace Karvelonite {
namespace {

constexpr auto kOk = FpgaManager::kOk;

void check(FpgaManager::Status status)
{
    if (status != kOk)
        fail(IO_ERROR, "FpgaManager IO error: ", status);
}

} // namespace

void fpgamanStream::OnStart(int count, std::size_t size, std::size_t extra)
{
    m_io.reset();
    // A stop that failed had to leave its buffers with the stream object, which is gone only now.
    DeallocateBuffers();
    m_stream = m_io.getStreamHandle();
    // With a size of zero the link is reset and the handle fetched, but no buffer is made and the
    // stream is not opened.
    if (size == 0)
        return;

    try {
        AllocateStreamBuffers(count, size, extra);
        check(m_driver.StreamApi_Open(m_stream));
    } catch (...) {
        DeallocateBuffers();
        throw;
    }
    // The stream is open by now, so a failure must close it as well as free the buffers. An error
    // from that stop must not replace the one being rethrown.
    try {
        queueAll();
    } catch (...) {
        tolerate([this] { OnStop(); });
        throw;
    }
}

void fpgamanStream::OnStop()
{
    endDelivery();
    // A failed close throws here and so skips the freeing: transfers may still point into the
    // buffers. They stay until the next OnStart has reset the link.
    check(m_driver.StreamApi_Close(m_stream, FpgaManager::kCloseOption));
    DeallocateBuffers();
}

void fpgamanStream::AllocateStreamBuffers(int count, std::size_t size, std::size_t extra)
{
    try {
        // Sized once, before an address is taken: each transfer's callback gets a pointer to its
        // descriptor, which growing the vector later would leave dangling.
        m_descriptors.resize(count);
        for (TransferDescriptor& descriptor : m_descriptors) {
            // The transfer is told of size bytes only; the extra ones are zeroed room behind them.
            descriptor = {makeZeroedArray<std::uint8_t>(size + extra),
                          static_cast<std::uint32_t>(size), this};
            createTransfer(descriptor, here());
        }
    } catch (const std::bad_alloc&) {
        fail(OUTOFMEMORY, "Out of memory; could not allocate buffers for streams");
    }
}

void fpgamanStream::createTransfer(TransferDescriptor& descriptor, const Origin& origin)
{
    const auto require = [&](FpgaManager::Status status, std::string_view call) {
        if (status == FpgaManager::kNoStatus)
            origin.fail(IO_ERROR, "[", m_io.GetName(), "] ", call,
                        " failed without an error code.");
        if (status != kOk)
            origin.fail(IO_ERROR, "[", m_io.GetName(), "] ", call, " failed with error code ",
                        status, ".");
    };
    // Preset, so that a call that writes no status is not mistaken for a success.
    FpgaManager::Status created = FpgaManager::kNoStatus;
    descriptor.transfer = m_driver.TransferApi_CreateObj(&created);
    require(FpgaManager::creationStatus(created, descriptor.transfer), "TransferApi_CreateObj");
    require(m_driver.TransferApi_SetCallback(descriptor.transfer, fpgamngr_transfercallback,
                                             &descriptor),
            "TransferApi_SetCallback");
}

void fpgamanStream::DeallocateBuffers()
{
    for (TransferDescriptor& descriptor : m_descriptors) {
        // When allocation stops halfway, the descriptors after that point have no transfer yet.
        if (!descriptor.transfer)
            continue;
        if (const auto status = m_driver.TransferApi_Delete(&descriptor.transfer); status != kOk)
            here().error("[", m_io.GetName(), "] TransferApi_Delete failed with error code ",
                         status, ".");
    }
    m_descriptors.clear();
}

void fpgamanStream::queueAll()
{
    // A transfer may complete while the rest are still being queued. Its callback waits here until
    // m_delivering is set; otherwise it would return early and its buffer would drop out of the
    // ring.
    const std::lock_guard lock{m_deliveryMutex};
    m_inRing = 0;
    for (const TransferDescriptor& descriptor : m_descriptors) {
        check(queue(descriptor));
        ++m_inRing;
    }
    m_delivering = true;
}

FpgaManager::Status fpgamanStream::queue(const TransferDescriptor& descriptor)
{
    return m_driver.StreamApi_Receive(m_stream, descriptor.buffer.get(), descriptor.size,
                                      descriptor.transfer);
}

/// Does not depend on the driver: consumers may be destroyed next even if the stream won't close.
void fpgamanStream::endDelivery()
{
    // Cleared before the mutex is taken: later callbacks return at once, and the lock waits out
    // one that is already delivering. The flag is atomic because this write is outside the mutex.
    m_delivering = false;
    awaitOtherThread([this] { const std::lock_guard awaitRunningCallback{m_deliveryMutex}; });
}

void fpgamanStream::fpgamngr_transfercallback(FpgaManager::Status status, void*, void* context,
                                              void*)
{
    constexpr Origin kOrigin{"fpgamngr_transfercallback"};
    const auto& descriptor = *static_cast<const TransferDescriptor*>(context);
    fpgamanStream& stream = *descriptor.owner;

    const std::lock_guard lock{stream.m_deliveryMutex};
    if (!stream.m_delivering)
        return;
    if (status != kOk) {
        kOrigin.error("bstransfer_callback error ", status, ".");
        stream.leaveRing("transfer failed with status ", status);
        return;
    }

    std::uint32_t state = 0;
    stream.m_driver.TransferApi_GetStatus(descriptor.transfer, &state);
    if (state != FpgaManager::kTransferCompleted)
        kOrigin.error("Transfer status ", state, ".");
    stream.OnTransferCallback(descriptor);
}

void fpgamanStream::OnTransferCallback(const TransferDescriptor& descriptor)
{
    deliver({descriptor.buffer.get(), descriptor.size});
    // The stream may have been closed during delivery; its buffer is then not queued again.
    if (!isOpen())
        return;
    if (const FpgaManager::Status status = queue(descriptor); status != kOk) {
        here().error("[", m_io.GetName(), "] StreamApi_Receive failed with error code ", status,
                     ".");
        leaveRing("StreamApi_Receive failed with error code ", status);
    }
}

/// A buffer that failed is not queued again; the stream has ended once none is left.
void fpgamanStream::leaveRing(std::string_view cause, FpgaManager::Status status)
{
    // With four transfers queued, three failures leave the stream running on one buffer, and the
    // fourth reports it dead.
    if (--m_inRing == 0)
        died("FpgaManager " + std::string{cause} + std::to_string(status));
}

} // namespace Karvelonite

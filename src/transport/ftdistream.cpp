#include "transport/ftdistream.h"

#include "core/reentrantlock.h"

#include <string>
#include <utility>

namespace Karvelonite {

void ftdiStream::OnStart(int count, std::size_t size, std::size_t extra)
{
    here().trace("Setting up ftdiStream");
    m_readSize = static_cast<std::uint32_t>(size);
    checkUsb(m_driver.ClearStreamPipe(m_device, false, false, kPipe));
    checkUsb(m_driver.SetStreamPipe(m_device, false, false, kPipe, m_readSize));
    allocateRing(count, size + extra);

    try {
        queueRing(here());
        here().trace("Starting ftdiStream");
        m_reader = std::thread{&ftdiStream::ReadStream, this};
    } catch (...) {
        releaseRing(here());
        throw;
    }
}

void ftdiStream::OnStop()
{
    here().trace("Stopping");
    if (m_reader.joinable()) {
        m_stopping = true;
        awaitOtherThread([this] { m_reader.join(); });
        m_stopping = false;
    }
    here().trace("Stopped");
}

void ftdiStream::allocateRing(int count, std::size_t stride)
{
    m_storage = makeZeroedArray<std::uint8_t>(count * stride);
    m_ring.assign(count, {});
    for (std::size_t i = 0; i < m_ring.size(); ++i)
        m_ring[i].buffer = &m_storage[i * stride];
}

void ftdiStream::queueRing(const Origin& origin)
{
    for (Slot& slot : m_ring) {
        const D3xx::Status status = m_driver.InitializeOverlapped(m_device, &slot.record);
        if (status != D3xx::kOk)
            origin.fail(FAILED,
                        "Failed to initialize overlapped transfers: ", FtStatusName(status));
        slot.initialized = true;
    }
    for (Slot& slot : m_ring)
        if (const D3xx::Status status = queueRead(slot); status != D3xx::kPending)
            origin.fail(FAILED, "Failed to queue up stream read requests: ", FtStatusName(status));
}

void ftdiStream::releaseRing(const Origin& origin)
{
    const D3xx::Status aborted = m_driver.AbortPipe(m_device, kPipe);
    origin.trace("FTDI Abort: ", FtStatusName(aborted));
    for (Slot& slot : m_ring)
        if (std::exchange(slot.initialized, false))
            m_driver.ReleaseOverlapped(m_device, &slot.record);
}

D3xx::Status ftdiStream::queueRead(Slot& slot)
{
    // Nothing promises a count on a time-out, and the previous read's would hand its buffer on
    // again.
    slot.transferred = 0;
    return m_driver.ReadPipe(m_device, kPipe, slot.buffer, m_readSize, &slot.transferred,
                             &slot.record);
}

void ftdiStream::ReadStream()
{
    std::size_t next = 0;
    while (!m_stopping && serve(m_ring[next], here()))
        next = (next + 1) % m_ring.size();
    releaseRing(here());
}

/// Waits for a read, delivers it and queues it again. False when the stream is to end.
bool ftdiStream::serve(Slot& slot, const Origin& origin)
{
    const D3xx::Status result =
        m_driver.GetOverlappedResult(m_device, &slot.record, &slot.transferred, true);
    const bool finished = result == D3xx::kOk || result == D3xx::kTimeout;
    // A driver that counts more than the read had room for has lost track of the transfer, and
    // the bytes it names would run into the next slot or past the ring.
    const bool believable = slot.transferred <= m_readSize;
    // The pipe goes on after the bytes that a timed-out read did receive, so they are handed on.
    if (believable && (result == D3xx::kOk || (result == D3xx::kTimeout && slot.transferred > 0)))
        deliver({slot.buffer, slot.transferred});
    if (m_stopping)
        return false;
    if (!finished) {
        endByItself(origin, failureOf(result), ". Stopping stream");
        return false;
    }
    if (!believable) {
        endByItself(origin,
                    "USB readpipe reported " + std::to_string(slot.transferred) +
                        " bytes for a read of " + std::to_string(m_readSize),
                    ". Stopping stream");
        return false;
    }

    const D3xx::Status queued = queueRead(slot);
    if (queued != D3xx::kPending)
        endByItself(origin, failureOf(queued), "; stopping stream");
    return queued == D3xx::kPending;
}

std::string ftdiStream::failureOf(D3xx::Status status)
{
    return std::string{"USB readpipe failed with message "} + FtStatusName(status);
}

void ftdiStream::endByItself(const Origin& origin, std::string cause, std::string_view ending)
{
    origin.error(cause, ending);
    died(std::move(cause));
}

} // namespace Karvelonite

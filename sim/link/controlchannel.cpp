/*
 * Turns register accesses of a UART into frames for the chips, and their answers back into bytes.
 * Bytes written to kTx gather in m_sent until the frame is complete; it is then carried out at
 * once through m_receiver, and the answer waits in m_received. Reads of kRx take that out byte by
 * byte, and also discard a half-sent frame, so a frame must be written whole before the first
 * read.
 */
#include "sim/link/controlchannel.h"

#include "sim/core/violation.h"

#include <ostream>

namespace sim {
namespace {

constexpr std::uint32_t kStatus = 0x004;
constexpr std::uint32_t kBaud = 0x008;
constexpr std::uint32_t kRx = 0x100;
constexpr std::uint32_t kTx = 0x800;

constexpr std::uint32_t kRxAvailable = 1 << 12;
constexpr std::uint32_t kRxValid = 1 << 28;
constexpr std::uint32_t kBaudFlags = 0x8001'0000;
constexpr std::uint32_t kDividerMask = 0xFFFF;
// Counted in words. Each word carries one byte of a frame.
constexpr std::size_t kTxDepth = 256;

constexpr std::uint8_t kSync = 0x79;
constexpr std::uint8_t kAcknowledge = 0xC3;
constexpr std::uint8_t kGarbled = 0x5A;
constexpr std::size_t kHeader = 4;

/// Uses up one of the faults that were ordered, if any is left.
bool strikes(int& ordered)
{
    if (ordered <= 0)
        return false;
    --ordered;
    return true;
}

} // namespace

std::ostream& operator<<(std::ostream& stream, const Frame& frame)
{
    stream << hex(frame.device) << '[' << hex(frame.reg) << ']';
    if (frame.isRead())
        return stream << " read " << frame.readCount;
    stream << " :=";
    for (const std::uint8_t byte : frame.data)
        stream << ' ' << hex(byte);
    return stream;
}

std::uint32_t ControlChannel::baud() const
{
    // The initial divider of 67 gives 125,000,000 / (16 * 68) = 114,889 baud, rounded down. The +
    // 1 keeps a divider of 0 valid.
    return 125'000'000 / (16 * (m_divider + 1));
}

const std::vector<Frame>& ControlChannel::recordFrames()
{
    // The caller's reference is to the member itself, so it sees later frames too, and a second
    // call empties it.
    m_recording = true;
    m_frames.clear();
    return m_frames;
}

std::uint32_t ControlChannel::read(std::uint32_t offset)
{
    switch (offset) {
    case kStatus: return m_received.empty() ? 0 : kRxAvailable;
    case kBaud: return kBaudFlags | m_divider;
    case kRx: return takeReceived();
    default: violation("UART: nothing to read at ", hex(offset)); return 0;
    }
}

void ControlChannel::write(std::uint32_t offset, std::uint32_t value)
{
    if (offset == kBaud && (value & ~kDividerMask) == kBaudFlags)
        m_divider = value & kDividerMask;
    else if (offset == kTx && value <= 0xFF)
        transmit(static_cast<std::uint8_t>(value));
    else
        violation("UART: cannot take ", hex(value), " at ", hex(offset));
}

void ControlChannel::writeBytes(std::uint32_t offset, ConstBytes data, bool fifo)
{
    if (data.size() > kTxDepth * sizeof(std::uint32_t))
        violation("UART: the transmit FIFO overflows");
    RegisterBlock::writeBytes(offset, data, fifo);
}

void ControlChannel::transmit(std::uint8_t byte)
{
    if (m_sent.empty() && byte != kSync) {
        violation("control channel: a frame starts with ", hex(byte));
        return;
    }
    m_sent.push_back(byte);
    if (m_sent.size() < kHeader)
        return;

    // A read is complete with its header, a write only with its data. 79 A5 0A 08 reads 8 bytes
    // from register 0x0A of device 0xA4; 79 A4 0A 02 11 22 writes two bytes there and is complete
    // at the sixth. A count byte of 0 stands for 256.
    const bool isRead = m_sent[1] & 1;
    const std::size_t count = m_sent[3] == 0 ? 256 : m_sent[3];
    if (!isRead && m_sent.size() < kHeader + count)
        return;

    const Frame frame{static_cast<std::uint8_t>(m_sent[1] & 0xFE),
                      m_sent[2],
                      {m_sent.begin() + kHeader, m_sent.end()},
                      isRead ? count : 0};
    m_sent.clear();
    carryOut(frame);
}

void ControlChannel::carryOut(const Frame& frame)
{
    if (m_recording)
        m_frames.push_back(frame);
    if (onFrame)
        onFrame(frame);

    std::vector<std::uint8_t> answer(frame.readCount);
    // The order matters: a frame that the receiver refuses uses up no fault, and a dropped answer
    // does not use up a garble. In both cases nothing is queued, so the sender sees silence.
    if (!m_receiver(frame, answer) || strikes(m_toDrop))
        return;
    m_received.push_back(strikes(m_toGarble) ? kGarbled : kAcknowledge);
    m_received.insert(m_received.end(), answer.begin(), answer.end());
}

std::uint32_t ControlChannel::takeReceived()
{
    // The sender has turned to listening: the chips give up on a frame that it left unfinished.
    m_sent.clear();
    // Without kRxValid, this differs from a received zero byte, which reads as 0x10000000.
    if (m_received.empty())
        return 0;
    const std::uint8_t byte = m_received.front();
    m_received.pop_front();
    return kRxValid | byte;
}

} // namespace sim

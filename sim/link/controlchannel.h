#pragma once

#include "sim/core/registers.h"

#include <deque>
#include <functional>
#include <iosfwd>
#include <vector>

namespace sim {

/// One request on the control channel.
struct Frame
{
    std::uint8_t device = 0; ///< bit 0 is clear, also for a read
    std::uint8_t reg = 0;
    std::vector<std::uint8_t> data; ///< what is written; empty for a read
    std::size_t readCount = 0;      ///< 0 for a write

    bool isRead() const { return readCount > 0; }

    friend bool operator==(const Frame&, const Frame&) = default;
};

std::ostream& operator<<(std::ostream& stream, const Frame& frame);

/// A port's UART, and the framing of the bytes that pass through it. Bytes take no time.
class ControlChannel final : public RegisterBlock
{
public:
    static constexpr std::uint32_t kBytes = 0x1000;

    /// Carries a frame out, fills `answer` if it is a read, and tells whether it is acknowledged.
    using Receiver = std::function<bool(const Frame&, Bytes answer)>;

    explicit ControlChannel(Receiver receiver) : m_receiver(std::move(receiver)) {}

    std::uint32_t baud() const;

    /// Sees every frame before it is carried out, and may order a fault for that very frame.
    std::function<void(const Frame&)> onFrame;
    /// Starts a fresh record of the frames, retries included, and returns it.
    const std::vector<Frame>& recordFrames();

    /// Fault: the next `count` answers are lost whole. Their frames are still carried out.
    void dropAcknowledges(int count) { m_toDrop = count; }
    /// Fault: the next `count` acknowledges arrive as 0x5A. The data of a read still follow.
    void garbleAcknowledges(int count) { m_toGarble = count; }

    std::uint32_t read(std::uint32_t offset) override;
    void write(std::uint32_t offset, std::uint32_t value) override;
    void writeBytes(std::uint32_t offset, ConstBytes data, bool fifo) override;

private:
    void transmit(std::uint8_t byte);
    void carryOut(const Frame& frame);
    std::uint32_t takeReceived();

    Receiver m_receiver;
    std::uint32_t m_divider = 67;
    std::vector<std::uint8_t> m_sent; ///< the frame so far
    std::deque<std::uint8_t> m_received;
    std::vector<Frame> m_frames;
    bool m_recording = false;
    int m_toDrop = 0;
    int m_toGarble = 0;
};

} // namespace sim

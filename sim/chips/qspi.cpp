/*
 * Gives drivers two different register interfaces to the same kind of flash. In both, a write to a
 * transmit register clocks bytes through NorFlash::exchange at once and queues what comes back,
 * and a read of the receive register takes the oldest entry. Another register selects or releases
 * the chip, and the release is what makes the flash carry out its command. Since every
 * transmission queues an answer, a driver has to drain or clear the FIFO even when it only writes.
 */
#include "sim/chips/qspi.h"

#include "sim/core/violation.h"

namespace sim {
namespace {

namespace axi {
constexpr std::uint32_t kControl = 0x00;
constexpr std::uint32_t kStatus = 0x04;
constexpr std::uint32_t kTransmit = 0x08;
constexpr std::uint32_t kReceive = 0x0C;
constexpr std::uint32_t kSlaveSelect = 0x10;

constexpr std::uint32_t kEnabledMaster = 0x06;
constexpr std::uint32_t kResetTransmitter = 0x20;
constexpr std::uint32_t kResetReceiver = 0x40;
constexpr std::size_t kDepth = 256;
} // namespace axi

namespace processor {
constexpr std::uint32_t kConfiguration = 0x00;
constexpr std::uint32_t kStatus = 0x04;
constexpr std::uint32_t kEnable = 0x14;
constexpr std::uint32_t kTransmitWord = 0x1C;
constexpr std::uint32_t kReceive = 0x20;
constexpr std::uint32_t kTransmitThreshold = 0x28;
constexpr std::uint32_t kReceiveThreshold = 0x2C;
constexpr std::uint32_t kTransmitByte = 0x80;

constexpr std::uint32_t kModeOfTheFlash = 0x800A'40D1;
constexpr std::uint32_t kChipReleased = 0x400;
constexpr std::uint32_t kReceiverNotEmpty = 0x10;
constexpr std::size_t kDepth = 63;
} // namespace processor

// A word that finds the FIFO full is dropped, and those already waiting keep their order.
void put(std::deque<std::uint32_t>& fifo, std::size_t depth, std::uint32_t word)
{
    if (fifo.size() < depth)
        fifo.push_back(word);
    else
        violation("SPI receive FIFO overflows");
}

std::uint32_t take(std::deque<std::uint32_t>& fifo)
{
    if (fifo.empty()) {
        violation("read of an empty SPI receive FIFO");
        return 0;
    }
    const std::uint32_t word = fifo.front();
    fifo.pop_front();
    return word;
}

} // namespace

std::uint32_t AxiQspi::read(std::uint32_t offset)
{
    switch (offset) {
    case axi::kControl: return m_control;
    // Bit 0 says that the FIFO is empty, bit 1 that it is full.
    case axi::kStatus: return m_received.empty() | (m_received.size() == axi::kDepth) << 1;
    case axi::kReceive: return take(m_received);
    default: violation("AXI Quad SPI: read at ", hex(offset)); return 0;
    }
}

void AxiQspi::write(std::uint32_t offset, std::uint32_t value)
{
    switch (offset) {
    case axi::kControl:
        if (value & axi::kResetReceiver)
            m_received.clear();
        // The reset bits act once and are not kept: 0x66 empties the receive FIFO and leaves 0x06,
        // the only control value that send accepts. Nothing waits to be sent, so the transmitter's
        // reset has no work to do.
        m_control = value & ~(axi::kResetTransmitter | axi::kResetReceiver);
        break;
    case axi::kTransmit: send(value); break;
    // The select line is active low: a 0 in bit 0 selects the flash.
    case axi::kSlaveSelect: m_flash.select(!(value & 1)); break;
    default: violation("AXI Quad SPI: write at ", hex(offset));
    }
}

void AxiQspi::send(std::uint32_t word)
{
    if (m_control != axi::kEnabledMaster || word > 0xFF)
        violation("AXI Quad SPI: data ", hex(word), " with control ", hex(m_control));
    put(m_received, axi::kDepth, m_flash.exchange(static_cast<std::uint8_t>(word)));
}

std::uint32_t ProcessorQspi::read(std::uint32_t offset)
{
    switch (offset) {
    // The flag is set from one waiting entry on, which is why write accepts no threshold other
    // than 1.
    case processor::kStatus: return m_received.empty() ? 0 : processor::kReceiverNotEmpty;
    case processor::kReceive: return take(m_received);
    default: violation("processor QSPI: read at ", hex(offset)); return 0;
    }
}

void ProcessorQspi::write(std::uint32_t offset, std::uint32_t value)
{
    switch (offset) {
    case processor::kConfiguration: configure(value); break;
    case processor::kEnable: m_enabled = value & 1; break;
    case processor::kTransmitWord: send(value, 4); break;
    case processor::kTransmitByte: send(value, 1); break;
    case processor::kTransmitThreshold:
    case processor::kReceiveThreshold:
        if (value != 1)
            violation("processor QSPI: only a threshold of 1 is modelled");
        break;
    default: violation("processor QSPI: write at ", hex(offset));
    }
}

// The release bit is left out of the comparison, so 0x800A40D1 selects the flash, 0x800A44D1
// releases it, and both count as configured. The select line follows that bit whatever the mode
// is.
void ProcessorQspi::configure(std::uint32_t value)
{
    m_configured = (value & ~processor::kChipReleased) == processor::kModeOfTheFlash;
    m_flash.select(!(value & processor::kChipReleased));
}

/// Bytes leave from the bottom of the word, and those that come back enter from the top.
void ProcessorQspi::send(std::uint32_t word, int bytes)
{
    if (!m_enabled || !m_configured)
        violation("processor QSPI: data before it is configured and enabled");
    std::uint32_t received = 0;
    for (int i = 0; i < bytes; ++i, word >>= 8) {
        const std::uint32_t byte = m_flash.exchange(static_cast<std::uint8_t>(word));
        // After four bytes the first one received is at the bottom: 0x11, 0x22, 0x33, 0x44 become
        // 0x44332211. After a single byte it is still at the top, so 0x11 is queued as 0x11000000.
        received = received >> 8 | byte << 24;
    }
    // One entry for each register write, whether it sent one byte or four.
    put(m_received, processor::kDepth, received);
}

} // namespace sim

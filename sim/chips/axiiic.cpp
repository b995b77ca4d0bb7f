/*
 * Acts as an I2C master behind a register window, running each word written to the transmit FIFO
 * at once. A START selects a device, later words are gathered for a write or ask for bytes in a
 * read, and endMessage() hands a gathered write over in one call. While m_device is null no
 * transfer is open, and data words are dropped.
 */
#include "sim/chips/axiiic.h"

#include "sim/core/violation.h"

namespace sim {
namespace {

constexpr std::uint32_t kSoftReset = 0x040;
constexpr std::uint32_t kControl = 0x100;
constexpr std::uint32_t kStatus = 0x104;
constexpr std::uint32_t kTxFifo = 0x108;
constexpr std::uint32_t kRxFifo = 0x10C;

constexpr std::uint32_t kResetKey = 0xA;
constexpr std::uint32_t kEnabled = 0x01;
constexpr std::uint32_t kBusy = 0x04;
constexpr std::uint32_t kRxEmpty = 0x40;
constexpr std::uint32_t kTxEmpty = 0x80;
constexpr std::uint32_t kStart = 0x100;
constexpr std::uint32_t kStop = 0x200;

constexpr std::size_t kFifoDepth = 16;

} // namespace

std::uint32_t AxiIic::read(std::uint32_t offset)
{
    if (offset == kStatus)
        return status();
    if (offset != kRxFifo || m_received.empty()) {
        violation("AXI IIC: nothing to read at ", hex(offset));
        return 0;
    }
    const std::uint8_t byte = m_received.front();
    m_received.pop_front();
    return byte;
}

void AxiIic::write(std::uint32_t offset, std::uint32_t value)
{
    if (offset == kSoftReset && value == kResetKey) {
        // The device is let go without endMessage(), so a write that was under way never reaches
        // it.
        m_enabled = false;
        m_device = nullptr;
        m_message.clear();
        m_received.clear();
    } else if (offset == kControl) {
        m_enabled = value & kEnabled;
    } else if (offset == kTxFifo && m_enabled) {
        execute(value);
    } else {
        violation("AXI IIC: cannot take ", hex(value), " at ", hex(offset));
    }
}

void AxiIic::writeBytes(std::uint32_t offset, ConstBytes data, bool fifo)
{
    // Words are run as they arrive, so the FIFO holds nothing between transfers, and only a single
    // one above 64 bytes can overflow it.
    if (data.size() > kFifoDepth * sizeof(std::uint32_t))
        violation("AXI IIC: the transmit FIFO overflows");
    RegisterBlock::writeBytes(offset, data, fifo);
}

void AxiIic::execute(std::uint32_t command)
{
    const auto byte = static_cast<std::uint8_t>(command);
    // STOP is handled last because one word can carry both data and STOP: 0x2A5 appends 0xA5 and
    // then sends the message off.
    if (command & kStart)
        start(byte);
    else if (m_device && m_reading)
        receive(command);
    else if (m_device)
        m_message.push_back(byte);

    if (command & kStop)
        endMessage();
}

void AxiIic::start(std::uint8_t addressByte)
{
    // A repeated START first delivers the write before it, so a register address reaches the
    // device before the read that depends on it. It also leaves m_device null in case nobody
    // acknowledges.
    endMessage();
    m_reading = addressByte & 1;
    // Bit 0 is the direction and is masked off for the lookup: 0xA1 reads from the device attached
    // at 0xA0.
    if (I2cDevice* device = m_segment.find(addressByte & 0xFE); device && device->acknowledges())
        m_device = device;
}

void AxiIic::receive(std::uint32_t command)
{
    // In a read the low byte is a count, not data: 0x204 fetches four bytes and stops.
    std::vector<std::uint8_t> bytes(command & 0xFF);
    if (bytes.empty() || !(command & kStop))
        violation("AXI IIC: ", hex(command), " is no count of bytes to read");
    m_device->read(bytes);
    m_received.insert(m_received.end(), bytes.begin(), bytes.end());
}

void AxiIic::endMessage()
{
    // An address without data still results in a write, with an empty message, so devices have to
    // accept one.
    if (m_device && !m_reading)
        m_device->write(m_message);
    m_message.clear();
    m_device = nullptr;
}

std::uint32_t AxiIic::status() const
{
    // A read goes on for as long as its bytes do not fit the receive FIFO.
    const bool busy = m_device || m_received.size() > kFifoDepth;
    return kTxEmpty | (busy ? kBusy : 0) | (m_received.empty() ? kRxEmpty : 0);
}

} // namespace sim

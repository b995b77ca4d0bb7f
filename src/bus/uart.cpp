/*
 * Runs a UART through registers at offsets from m_base, so one class serves several ports.
 * Received bytes are taken one at a time from a register that also says whether it held one;
 * reading and flushing both build on that. Sending waits for room in the transmit FIFO and fills
 * it in pieces.
 */
#include "bus/uart.h"

#include "core/wait.h"

#include <algorithm>
#include <array>

namespace Karvelonite {
namespace {

constexpr Field kRxAvailable{0x004, bit(12)};
constexpr Field kTxFillLevel{0x004, bits(27, 16)};
constexpr Field kDivider{0x008, bits(15, 0)};
constexpr std::uint32_t kRxRegister = 0x100;
constexpr std::uint32_t kTxFifo = 0x800;

/// Must accompany every divider that is written.
constexpr std::uint32_t kLineSettings = 0x8001'0000;
constexpr std::uint32_t kRxValid = bit(28);

constexpr std::uint32_t kTxFifoDepth = 256;
constexpr std::uint32_t kFastestBaud = 125'000'000 / 16;

// Counted anew for each byte, so a read fails after about 11 ms of silence, however long it is in
// all.
constexpr int kEmptyPollsPerByte = 11;
constexpr auto kRxPollInterval = 1ms;
constexpr auto kTxSpaceTimeout = 1s;
/// Far more than a frame's answer and all its retries.
constexpr int kMostStaleBytes = 4096;

std::uint32_t baudRate(std::uint32_t divider)
{
    return kFastestBaud / (divider + 1);
}

} // namespace

std::uint8_t dev_uart::readByte()
{
    std::uint8_t byte = 0;
    Read(bytesOf(byte), true);
    return byte;
}

bool dev_uart::tryReadByte(std::uint8_t& byte)
{
    if (!rxAvailable())
        return false;
    // A byte is already waiting, so readByte() finds it on its first poll.
    byte = readByte();
    return true;
}

drv_uart_blockram::drv_uart_blockram(std::shared_ptr<regIO> io, std::uint32_t base)
    : m_io(std::move(io)), m_base(base)
{}

bool drv_uart_blockram::rxAvailable()
{
    return m_io->read(kRxAvailable + m_base) != 0;
}

bool drv_uart_blockram::txEmpty()
{
    return m_io->read(kTxFillLevel + m_base) == 0;
}

void drv_uart_blockram::flushRx()
{
    std::uint8_t stale = 0;
    // Up to 4096 bytes are discarded; one more fails, so a line that keeps sending cannot hold the
    // caller here.
    for (int count = 0; takeByte(stale); ++count) {
        if (count == kMostStaleBytes)
            fail(TIMEOUT, "Timeout waiting for the UART receiver to run empty");
    }
}

bool drv_uart_blockram::Read(Bytes data, bool throwOnTimeout)
{
    // On a timeout, the bytes already received stay in `data`. An empty `data` succeeds at once.
    for (std::uint8_t& byte : data) {
        if (awaitByte(byte))
            continue;
        if (throwOnTimeout)
            fail(TIMEOUT, "Timeout during UART blockram read");
        return false;
    }
    return true;
}

void drv_uart_blockram::Write(ConstBytes data)
{
    while (!data.empty()) {
        std::uint32_t filled = 0;
        pollUntil(kTxSpaceTimeout, "room in the UART transmit FIFO", [&] {
            filled = m_io->read(kTxFillLevel + m_base);
            // Also keeps the subtraction below from reaching zero or wrapping around.
            return filled < kTxFifoDepth;
        });

        std::array<std::uint32_t, kTxFifoDepth> words;
        // With 200 entries filled, 100 bytes go as 56 and then, once there is room, the other 44.
        const std::size_t count = std::min<std::size_t>(data.size(), kTxFifoDepth - filled);
        // Each byte takes a FIFO word of its own.
        std::copy_n(data.begin(), count, words.begin());
        m_io->writeFifo(m_base + kTxFifo, std::span{words}.first(count));
        data = data.subspan(count);
    }
}

void drv_uart_blockram::setBaudRate(std::uint32_t baud)
{
    if (baud == 0)
        fail(PARAMETER_INVALID, "The baud rate must be greater than 0");
    // Rounding the quotient down rounds the rate up: 115200 gives 7812500 / 115200 = 67, so
    // divider 66 and 116604 baud. The clamp keeps a rate above 7812500 from wrapping below divider
    // 0, and a very low one within the field.
    const std::uint32_t divider = std::clamp(kFastestBaud / baud, 1u, kDivider.mask + 1) - 1;
    m_io->Write(m_base + kDivider.address, kLineSettings | divider);
    here().trace("port baudrate set to ", baudRate(divider), "Baud/s [divider: /", divider, " ]");
}

std::uint32_t drv_uart_blockram::getBaudRate()
{
    return baudRate(m_io->read(kDivider + m_base));
}

bool drv_uart_blockram::takeByte(std::uint8_t& byte)
{
    // One read brings both the flag and the byte, which the cast takes from the low eight bits.
    const std::uint32_t word = m_io->Read(m_base + kRxRegister);
    if (!(word & kRxValid))
        return false;
    byte = static_cast<std::uint8_t>(word);
    return true;
}

bool drv_uart_blockram::awaitByte(std::uint8_t& byte)
{
    for (int poll = 0; poll < kEmptyPollsPerByte; ++poll) {
        if (takeByte(byte))
            return true;
        sleep_ms(kRxPollInterval);
    }
    return false;
}

} // namespace Karvelonite

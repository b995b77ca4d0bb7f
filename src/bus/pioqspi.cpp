/*
 * Drives an SPI master through registers reached over regIO. SPI returns a byte for each one sent,
 * so every send here is followed by taking back as much, wanted or not. The constructor drains old
 * words first, since one left over would be taken for the answer to a later send. Long transfers
 * go as whole words, and the rest as single bytes.
 */
#include "bus/pioqspi.h"

#include <algorithm>
#include <array>

namespace Karvelonite {
namespace {

namespace reg {
constexpr std::uint32_t configuration = 0xE000'D000;
constexpr Field chipSelect{configuration, bit(10)};
constexpr Field rxAvailable{0xE000'D004, bit(4)};
constexpr std::uint32_t enable = 0xE000'D014;
constexpr std::uint32_t txWord = 0xE000'D01C;
constexpr std::uint32_t rxWord = 0xE000'D020;
/// Bytes are shifted in from the top, so a single one ends up there.
constexpr Field rxByte{rxWord, bits(31, 24)};
constexpr std::uint32_t txThreshold = 0xE000'D028;
constexpr std::uint32_t rxThreshold = 0xE000'D02C;
constexpr std::uint32_t txByte = 0xE000'D080;
} // namespace reg

/// Master, with a chip select that software drives, released.
constexpr std::uint32_t kConfiguration = 0x800A'44D1;

constexpr std::size_t kWordBytes = 4;
// 63 words: a multiple of kWordBytes, so that no load ends inside a word.
constexpr std::size_t kFifoBytes = 252;

} // namespace

drv_pio_qspi::drv_pio_qspi(std::shared_ptr<regIO> io) : m_io(std::move(io))
{
    m_io->Write(reg::enable, 0);
    m_io->Write(reg::configuration, kConfiguration);
    drain();
    m_io->Write(reg::rxThreshold, 1);
    m_io->Write(reg::txThreshold, 1);
    m_io->Write(reg::enable, 1);
}

void drv_pio_qspi::drain()
{
    pollUntil(kReceiveTimeout, "the SPI receiver to drain", [&] {
        const bool stale = m_io->read(reg::rxAvailable);
        if (stale)
            m_io->Read(reg::rxWord);
        return !stale;
    });
}

void drv_pio_qspi::select(Level level)
{
    // Rebuilds the register from the constant, so nothing is read back and the other settings
    // stay. Selected is 0 and released is 1: the line is active low.
    m_io->Write(reg::configuration,
                reg::chipSelect.insert(kConfiguration, static_cast<std::uint32_t>(level)));
}

std::uint8_t drv_pio_qspi::transferByte(std::uint8_t byte)
{
    m_io->Write(reg::txByte, byte);
    return static_cast<std::uint8_t>(reg::rxByte.extract(receiveWord()));
}

void drv_pio_qspi::transfer(const std::uint8_t* tx, std::uint8_t* rx, std::size_t count)
{
    // The word register always clocks four bytes, and a flash would program the surplus.
    const std::size_t inWords = count - count % kWordBytes;
    // For 259 bytes, inWords is 256: loads of 252 and 4 bytes, then three single bytes.
    for (std::size_t done = 0; done < inWords; done += kFifoBytes)
        transferWords(tx ? tx + done : nullptr, rx ? rx + done : nullptr,
                      std::min(kFifoBytes, inWords - done));

    for (std::size_t done = inWords; done < count; ++done) {
        const std::uint8_t received = transferByte(tx ? tx[done] : 0);
        if (rx)
            rx[done] = received;
    }
}

void drv_pio_qspi::transferWords(const std::uint8_t* tx, std::uint8_t* rx, std::size_t bytes)
{
    // Stands in for a missing `tx`, so `bytes` must not exceed kFifoBytes.
    static constexpr std::array<std::uint8_t, kFifoBytes> kZeros{};
    m_io->Write(reg::txWord, {tx ? tx : kZeros.data(), bytes}, Addressing::fifo);

    for (std::size_t done = 0; done < bytes; done += kWordBytes) {
        // Taken even without `rx`, or the next transfer would receive this word.
        const std::uint32_t word = receiveWord();
        if (rx)
            std::memcpy(rx + done, &word, kWordBytes);
    }
}

std::uint32_t drv_pio_qspi::receiveWord()
{
    pollUntil(kReceiveTimeout, "SPI data", [&] { return m_io->read(reg::rxAvailable); });
    return m_io->Read(reg::rxWord);
}

} // namespace Karvelonite

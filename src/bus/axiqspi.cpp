#include "bus/axiqspi.h"

#include <algorithm>
#include <array>

namespace Karvelonite {
namespace {

namespace reg {
constexpr std::uint32_t control = 0x4000'2060;
constexpr Field rxEmpty{0x4000'2064, bit(0)};
constexpr Field rxFull{0x4000'2064, bit(1)};
constexpr std::uint32_t txData = 0x4000'2068;
constexpr std::uint32_t rxData = 0x4000'206C;
constexpr std::uint32_t slaveSelect = 0x4000'2070;
} // namespace reg

constexpr std::uint32_t kEnableAsMaster = bits(2, 1);
constexpr std::uint32_t kResetFifos = bits(6, 5);

/// Each byte takes up a word of the FIFO.
constexpr std::size_t kFifoDepth = 256;

} // namespace

drv_axi_qspi::drv_axi_qspi(std::shared_ptr<regIO> io) : m_io(std::move(io))
{
    m_io->Write(reg::control, kEnableAsMaster | kResetFifos);
    // That reset spares the chip select, which a link that went down may have left active.
    select(Level::released);
}

void drv_axi_qspi::select(Level level)
{
    m_io->Write(reg::slaveSelect, static_cast<std::uint32_t>(level));
}

std::uint8_t drv_axi_qspi::transferByte(std::uint8_t byte)
{
    m_io->Write(reg::txData, byte);
    return static_cast<std::uint8_t>(m_io->Read(reg::rxData));
}

void drv_axi_qspi::transfer(const std::uint8_t* tx, std::uint8_t* rx, std::size_t count)
{
    m_io->Write(reg::control, m_io->Read(reg::control) | kResetFifos);

    for (std::size_t done = 0; done < count; done += kFifoDepth) {
        std::array<std::uint32_t, kFifoDepth> fifo{};
        const std::span words{fifo.data(), std::min(kFifoDepth, count - done)};
        if (tx)
            std::copy_n(tx + done, words.size(), words.begin());
        m_io->writeFifo(reg::txData, words);
        receive(words);
        if (rx)
            std::ranges::transform(words, rx + done, [](std::uint32_t word) {
                return static_cast<std::uint8_t>(word);
            });
    }
}

/// The core tells only "empty" and "full", so anything less than a full load comes word by word.
void drv_axi_qspi::receive(std::span<std::uint32_t> words)
{
    if (words.size() == kFifoDepth) {
        pollUntil(kReceiveTimeout, "SPI data", [&] { return m_io->read(reg::rxFull); });
        m_io->Read(reg::rxData, {reinterpret_cast<std::uint8_t*>(words.data()), words.size_bytes()},
                   Addressing::fifo);
        return;
    }
    for (std::uint32_t& word : words) {
        pollUntil(kReceiveTimeout, "SPI data", [&] { return !m_io->read(reg::rxEmpty); });
        word = m_io->Read(reg::rxData);
    }
}

} // namespace Karvelonite

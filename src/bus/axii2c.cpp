#include "bus/axii2c.h"

#include "core/wait.h"

#include <algorithm>
#include <array>

namespace Karvelonite {
namespace {

constexpr std::uint32_t kSoftResetRegister = 0x040;
constexpr std::uint32_t kControlRegister = 0x100;
constexpr std::uint32_t kStatusRegister = 0x104;
constexpr std::uint32_t kTxFifo = 0x108;
constexpr std::uint32_t kRxFifo = 0x10C;

constexpr std::uint32_t kSoftResetKey = 0xA;

constexpr std::uint32_t kEnable = bit(0);
constexpr std::uint32_t kResetTxFifo = bit(1);

constexpr std::uint32_t kBusBusy = bit(2);
constexpr std::uint32_t kRxFifoEmpty = bit(6);
constexpr std::uint32_t kTxFifoEmpty = bit(7);

constexpr std::uint32_t kStart = bit(8);
constexpr std::uint32_t kStop = bit(9);

constexpr std::size_t kTxFifoDepth = 16;

constexpr auto kTxFifoTimeout = 101ms;
constexpr auto kByteTimeout = 51ms;
constexpr auto kIdleTimeout = 1s;

std::uint32_t startWriting(std::uint8_t device)
{
    return kStart | (device & bits(7, 1));
}

} // namespace

drv_axii2c::drv_axii2c(std::shared_ptr<regIO> io, std::uint32_t base)
    : m_io(std::move(io)), m_base(base)
{}

void drv_axii2c::reset()
{
    const bool drained = tryPollUntil(kIdleTimeout, [&] { return status() & kTxFifoEmpty; });
    // A controller that hangs needs the reset most, so that the next transfer has a chance.
    m_io->Write(m_base + kSoftResetRegister, kSoftResetKey);
    if (!drained)
        fail(TIMEOUT, "Timeout waiting for the I2C transmit FIFO to empty");
}

bool drv_axii2c::detectDevice(std::uint8_t device)
{
    reset();
    beginTransaction();
    send(std::array{kStart | device});
    if (!waitTxFifoEmpty()) {
        reset();
        return false;
    }
    // The controller holds on to the bus only if the address was acknowledged.
    if (!(status() & kBusBusy))
        return false;
    send(std::array{kStop});
    return true;
}

std::uint8_t drv_axii2c::Read(std::uint8_t device, std::uint8_t reg)
{
    // What a failed read left in the receive FIFO would pass for the answer to this one.
    if (m_readInterrupted)
        reset();
    requestBytes(device, reg, 1);
    if (!tryPollUntil(kByteTimeout, [&] { return !(status() & kRxFifoEmpty); }))
        fail(TIMEOUT, "Timeout during I2C read");
    const std::uint8_t value = takeByte();
    m_readInterrupted = false;
    return value;
}

std::size_t drv_axii2c::Read(std::uint8_t device, std::uint8_t reg, Bytes data)
{
    const std::uint8_t count = readCount(data);
    if (count == 0)
        return 0;
    reset();
    requestBytes(device, reg, count);

    std::size_t received = 0;
    pollUntil(kIdleTimeout, "the bytes of an I2C read", [&] {
        // The last bytes may still wait in the FIFO when the bus has been released.
        while (received < count) {
            const std::uint32_t state = status();
            if (state & kRxFifoEmpty)
                return !(state & kBusBusy);
            data[received++] = takeByte();
        }
        return true;
    });
    m_readInterrupted = received < count;
    return received;
}

void drv_axii2c::Write(std::uint8_t device, std::uint8_t reg, std::uint8_t value)
{
    beginTransaction();
    send(std::array<std::uint32_t, 3>{startWriting(device), reg, kStop | value});
    waitTxFifoEmpty();
}

std::size_t drv_axii2c::Write(std::uint8_t device, std::uint8_t reg, ConstBytes data)
{
    if (data.empty())
        return 0;
    beginTransaction();
    send(std::array<std::uint32_t, 2>{startWriting(device), reg});

    for (ConstBytes rest = data; !rest.empty();) {
        std::array<std::uint32_t, kTxFifoDepth> commands{};
        const std::size_t count = std::min(rest.size(), commands.size());
        std::copy_n(rest.begin(), count, commands.begin());
        rest = rest.subspan(count);
        if (rest.empty())
            commands[count - 1] |= kStop;
        waitTxFifoEmpty();
        send(std::span{commands}.first(count));
    }

    waitTxFifoEmpty();
    pollUntil(kIdleTimeout, "the I2C bus to be released", [&] { return !(status() & kBusBusy); });
    return data.size();
}

void drv_axii2c::setClockSpeed(std::uint32_t)
{
    here().warning("Change clock speed on axi i2c bus not implemented.");
}

std::uint32_t drv_axii2c::getClockSpeed()
{
    here().warning("I2C bus clock speed control not implemented on axi i2c bus.");
    return 0;
}

void drv_axii2c::beginTransaction()
{
    m_io->Write(m_base + kControlRegister, kEnable | kResetTxFifo);
    m_io->Write(m_base + kControlRegister, kEnable);
}

void drv_axii2c::requestBytes(std::uint8_t device, std::uint8_t reg, std::uint8_t count)
{
    beginTransaction();
    m_readInterrupted = true;
    const std::uint32_t start = startWriting(device);
    send(std::array<std::uint32_t, 4>{start, reg, start | kReadBit, kStop | count});
}

void drv_axii2c::send(std::span<const std::uint32_t> commands)
{
    m_io->writeFifo(m_base + kTxFifo, commands);
}

std::uint8_t drv_axii2c::takeByte()
{
    return static_cast<std::uint8_t>(m_io->Read(m_base + kRxFifo));
}

bool drv_axii2c::waitTxFifoEmpty()
{
    return tryPollUntil(kTxFifoTimeout, [&] { return status() & kTxFifoEmpty; });
}

std::uint32_t drv_axii2c::status()
{
    return m_io->Read(m_base + kStatusRegister);
}

} // namespace Karvelonite

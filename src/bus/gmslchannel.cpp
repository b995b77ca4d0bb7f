#include "bus/gmslchannel.h"

#include "bus/max9272.h"
#include "core/wait.h"

#include <algorithm>
#include <array>

namespace Karvelonite {
namespace {

constexpr std::uint8_t kSync = 0x79;
constexpr std::uint8_t kAcknowledge = 0xC3;

constexpr std::size_t kHeaderSize = 4;
/// Announced by a count of 0.
constexpr std::size_t kLongestWrite = 256;

constexpr int kTries = 5;
constexpr auto kAckTimeout = 100ms;
constexpr auto kTransmitTimeout = 1s;

std::array<std::uint8_t, kHeaderSize> header(int device, std::uint8_t reg, std::size_t count)
{
    return {kSync, static_cast<std::uint8_t>(device), reg, static_cast<std::uint8_t>(count)};
}

std::shared_ptr<i2cbus> borrowed(i2cbus* bus)
{
    return {std::shared_ptr<i2cbus>{}, bus};
}

} // namespace

GMSL_controlchannel::GMSL_controlchannel(std::shared_ptr<dev_uart> uart)
    : m_uart(std::move(uart)), m_serializer(borrowed(this))
{}

std::size_t GMSL_controlchannel::Read(std::uint8_t device, std::uint8_t reg, Bytes data)
{
    if (data.empty())
        return 0;
    restoreAddressingFor(device);
    transact(header(device | kReadBit, reg, readCount(data)));
    m_uart->Read(data, true);
    return data.size();
}

std::size_t GMSL_controlchannel::Write(std::uint8_t device, std::uint8_t reg, ConstBytes data)
{
    if (data.size() > kLongestWrite)
        fail(NOTSUPPORTED, "Can only transmit max 256 bytes");
    if (data.empty())
        return 0;

    restoreAddressingFor(device);
    std::array<std::uint8_t, kHeaderSize + kLongestWrite> frame;
    std::ranges::copy(header(device, reg, data.size()), frame.begin());
    std::ranges::copy(data, frame.begin() + kHeaderSize);
    transact(std::span{frame}.first(kHeaderSize + data.size()));
    return data.size();
}

void GMSL_controlchannel::DisableI2CRegisterAddressing(bool off)
{
    try {
        m_serializer.setI2CMethod(off);
        m_addressingInDoubt = false;
    } catch (const kr_exception&) {
        m_addressingInDoubt = true;
        // The write may have arrived all the same, and no guard is going to undo it: every later
        // transfer would lose its register byte without a sign.
        if (off) {
            const GMSL_quiet_guard quiet{*this};
            tolerate([&] { m_serializer.setI2CMethod(false); });
        }
        throw;
    }
}

/// Register addressing may have been left off for as long as a fault lasted. The two chips of the
/// link do not depend on it.
void GMSL_controlchannel::restoreAddressingFor(std::uint8_t device)
{
    if (m_addressingInDoubt && device != drv_max9271::kAddress && device != max9272::kAddress)
        DisableI2CRegisterAddressing(false);
}

bool GMSL_controlchannel::probe(std::uint8_t device)
{
    // The byte that follows the acknowledge is left for the next flush.
    m_uart->flushRx();
    m_uart->Write(header(device | kReadBit, 0, 1));
    pollUntil(kTransmitTimeout, "the UART to send a frame", [&] { return m_uart->txEmpty(); });
    return ExpectAck(false);
}

std::uint8_t GMSL_controlchannel::readByte(std::uint8_t device, std::uint8_t reg)
{
    std::uint8_t value = 0;
    Read(device, reg, bytesOf(value));
    return value;
}

void GMSL_controlchannel::writeByte(std::uint8_t device, std::uint8_t reg, std::uint8_t value)
{
    Write(device, reg, bytesOf(value));
}

void GMSL_controlchannel::transact(ConstBytes frame)
{
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        // Also before a retry: data behind a garbled acknowledge must not pass for the next answer.
        m_uart->flushRx();
        m_uart->Write(frame);
        if (ExpectAck(attempt == kTries))
            return;
    }
}

bool GMSL_controlchannel::ExpectAck(bool throwOnError)
{
    std::uint8_t answer = 0;
    const bool answered = tryPollUntil(kAckTimeout, [&] { return m_uart->tryReadByte(answer); });
    if (answered && answer == kAcknowledge)
        return true;
    if (!throwOnError)
        return false;

    if (answered)
        fail(UART_ACK_ERROR, "UART Ack Error [0x", hex(answer), "]");
    if (m_quiet)
        throw kr_timeout_exception{};
    fail(TIMEOUT, "Timeout waiting for ACK on GMSL controlchannel");
}

} // namespace Karvelonite

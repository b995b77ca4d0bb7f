#pragma once

#include "bus/i2cbus.h"
#include "bus/max9271.h"
#include "bus/uart.h"
#include "core/error.h"

#include <utility>

namespace Karvelonite {

/// The control channel of a serializer link: UART frames that reach the deserializer, the
/// serializer and, through it, every I2C chip on the headstage.
///
/// A transfer is tried five times. Then silence is a kr_timeout_exception, and any other answer
/// than the acknowledge is UART_ACK_ERROR.
class GMSL_controlchannel final : public i2cbus
{
public:
    explicit GMSL_controlchannel(std::shared_ptr<dev_uart> uart);

    using i2cbus::Read;
    using i2cbus::Write;

    void reset() override {}
    /// One try; silence is no error.
    bool detectDevice(std::uint8_t device) override { return probe(device); }

    std::uint8_t Read(std::uint8_t device, std::uint8_t reg) override
    {
        return readByte(device, reg);
    }
    std::size_t Read(std::uint8_t device, std::uint8_t reg, Bytes data) override;

    void Write(std::uint8_t device, std::uint8_t reg, std::uint8_t value) override
    {
        writeByte(device, reg, value);
    }
    /// At most 256 bytes.
    std::size_t Write(std::uint8_t device, std::uint8_t reg, ConstBytes data) override;

    void setClockSpeed(std::uint32_t hertz) override { m_uart->setBaudRate(hertz); }
    std::uint32_t getClockSpeed() override { return m_uart->getBaudRate(); }

    void DisableI2CRegisterAddressing(bool off) override;

private:
    friend class GMSL_quiet_guard;

    bool probe(std::uint8_t device);
    std::uint8_t readByte(std::uint8_t device, std::uint8_t reg);
    void writeByte(std::uint8_t device, std::uint8_t reg, std::uint8_t value);

    void restoreAddressingFor(std::uint8_t device);
    void transact(ConstBytes frame);
    bool ExpectAck(bool throwOnError);

    std::shared_ptr<dev_uart> m_uart;
    drv_max9271 m_serializer; ///< on this very bus, which it does not own
    bool m_quiet = false;
    bool m_addressingInDoubt = false;
};

/// For a scope in which an acknowledge is expected to get lost: the time-out is still thrown, but
/// not logged.
class GMSL_quiet_guard
{
public:
    explicit GMSL_quiet_guard(GMSL_controlchannel& channel)
        : m_channel(channel), m_wasQuiet(std::exchange(channel.m_quiet, true))
    {}
    GMSL_quiet_guard(const GMSL_quiet_guard&) = delete;
    GMSL_quiet_guard& operator=(const GMSL_quiet_guard&) = delete;
    ~GMSL_quiet_guard() { m_channel.m_quiet = m_wasQuiet; }

private:
    GMSL_controlchannel& m_channel;
    bool m_wasQuiet;
};

/// Runs a write that disturbs the link, and so may arrive without being acknowledged. One that
/// failed between the host and the basestation has most likely not arrived, and still fails.
template <typename Write>
void tolerateLostAcknowledge(Write&& write)
{
    try {
        write();
    } catch (const kr_exception& failure) {
        if (failure.errorCode() == IO_ERROR)
            throw;
    }
}

} // namespace Karvelonite

#pragma once

#include "core/bits.h"
#include "transport/regio.h"

#include <cstdint>
#include <memory>

namespace Karvelonite {

class dev_uart
{
public:
    dev_uart() = default;
    dev_uart(const dev_uart&) = delete;
    dev_uart& operator=(const dev_uart&) = delete;
    virtual ~dev_uart() = default;

    virtual bool rxAvailable() = 0;
    virtual bool txEmpty() = 0;
    /// Discards what has been received.
    virtual void flushRx() = 0;

    /// Fills `data`. If the line falls silent before that, it throws or returns false.
    virtual bool Read(Bytes data, bool throwOnTimeout) = 0;
    virtual void Write(ConstBytes data) = 0;

    /// Takes the nearest rate that is not lower, if there is one.
    virtual void setBaudRate(std::uint32_t baud) = 0;
    virtual std::uint32_t getBaudRate() = 0;

    std::uint8_t readByte();
    /// Does not wait.
    bool tryReadByte(std::uint8_t& byte);
};

/// The UART that a basestation's FPGA has for each port.
class drv_uart_blockram final : public dev_uart
{
public:
    drv_uart_blockram(std::shared_ptr<regIO> io, std::uint32_t base);

    bool rxAvailable() override;
    bool txEmpty() override;
    void flushRx() override;
    bool Read(Bytes data, bool throwOnTimeout) override;
    void Write(ConstBytes data) override;
    void setBaudRate(std::uint32_t baud) override;
    std::uint32_t getBaudRate() override;

private:
    bool takeByte(std::uint8_t& byte);
    bool awaitByte(std::uint8_t& byte);

    std::shared_ptr<regIO> m_io;
    std::uint32_t m_base;
};

} // namespace Karvelonite

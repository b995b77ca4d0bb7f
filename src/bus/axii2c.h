#pragma once

#include "bus/i2cbus.h"
#include "transport/regio.h"

#include <span>

namespace Karvelonite {

/// The AXI IIC controller in a basestation's FPGA. Only detectDevice() learns of a missing
/// acknowledge: a write to an absent device completes, and a block read from one comes back short.
class drv_axii2c final : public i2cbus
{
public:
    drv_axii2c(std::shared_ptr<regIO> io, std::uint32_t base);

    using i2cbus::Read;
    using i2cbus::Write;

    void reset() override;
    bool detectDevice(std::uint8_t device) override;
    std::uint8_t Read(std::uint8_t device, std::uint8_t reg) override;
    std::size_t Read(std::uint8_t device, std::uint8_t reg, Bytes data) override;
    void Write(std::uint8_t device, std::uint8_t reg, std::uint8_t value) override;
    std::size_t Write(std::uint8_t device, std::uint8_t reg, ConstBytes data) override;

    /// The speed is fixed in the FPGA; these two only warn.
    void setClockSpeed(std::uint32_t hertz) override;
    std::uint32_t getClockSpeed() override;

private:
    void beginTransaction();
    void requestBytes(std::uint8_t device, std::uint8_t reg, std::uint8_t count);
    void send(std::span<const std::uint32_t> commands);
    std::uint8_t takeByte();
    bool waitTxFifoEmpty();
    std::uint32_t status();

    std::shared_ptr<regIO> m_io;
    std::uint32_t m_base;
    bool m_readInterrupted = false;
};

} // namespace Karvelonite

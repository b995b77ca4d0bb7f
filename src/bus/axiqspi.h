#pragma once

#include "bus/spi.h"
#include "transport/regio.h"

namespace Karvelonite {

/// The AXI Quad SPI core in a connect board's FPGA. Making one resets the core.
class drv_axi_qspi final : public spidevice
{
public:
    explicit drv_axi_qspi(std::shared_ptr<regIO> io);

    void select(Level level) override;
    void transfer(const std::uint8_t* tx, std::uint8_t* rx, std::size_t count) override;
    std::uint8_t transferByte(std::uint8_t byte) override;

private:
    void receive(std::span<std::uint32_t> words);

    std::shared_ptr<regIO> m_io;
};

} // namespace Karvelonite

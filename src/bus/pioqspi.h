#pragma once

#include "bus/spi.h"
#include "transport/regio.h"

namespace Karvelonite {

/// The QSPI controller of the carrier's processor. Making one resets the controller.
class drv_pio_qspi final : public spidevice
{
public:
    explicit drv_pio_qspi(std::shared_ptr<regIO> io);

    void select(Level level) override;
    void transfer(const std::uint8_t* tx, std::uint8_t* rx, std::size_t count) override;
    std::uint8_t transferByte(std::uint8_t byte) override;

private:
    void drain();
    void transferWords(const std::uint8_t* tx, std::uint8_t* rx, std::size_t bytes);
    std::uint32_t receiveWord();

    std::shared_ptr<regIO> m_io;
};

} // namespace Karvelonite

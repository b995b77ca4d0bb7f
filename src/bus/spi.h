#pragma once

#include "core/bits.h"
#include "core/scopeexit.h"
#include "core/wait.h"

#include <cstddef>
#include <cstdint>

namespace Karvelonite {

/// An SPI master with one chip behind it. No transfer changes the chip select.
class spidevice
{
public:
    enum class Level : std::uint8_t
    {
        selected,
        released,
    };

    spidevice() = default;
    spidevice(const spidevice&) = delete;
    spidevice& operator=(const spidevice&) = delete;
    virtual ~spidevice() = default;

    virtual void select(Level level) = 0;
    /// Clocks `count` bytes in full duplex. Without `tx` it sends zeros; without `rx` it discards.
    virtual void transfer(const std::uint8_t* tx, std::uint8_t* rx, std::size_t count) = 0;
    /// Returns the byte that came back.
    virtual std::uint8_t transferByte(std::uint8_t byte) = 0;

    void write(ConstBytes data) { transfer(data.data(), nullptr, data.size()); }
    void read(Bytes data) { transfer(nullptr, data.data(), data.size()); }

protected:
    /// A whole FIFO load is clocked in well under a millisecond.
    static constexpr auto kReceiveTimeout = 500ms;
};

namespace spi {

/// Runs `exchange` in one select cycle. The chip is released whatever fails, or it would take the
/// next command for more of this one.
template <typename Exchange>
void whileSelected(spidevice& device, Exchange&& exchange)
{
    const auto release = [&] { device.select(spidevice::Level::released); };
    const ScopeFailure releaseAnyway{[&] {
        restoreWithRetries(Origin{"spi::transfer"}, "Could not release the chip select", release);
    }};
    device.select(spidevice::Level::selected);
    exchange();
    release();
}

/// One select cycle, byte by byte: sends `command`, and then fills `answer`.
inline void transfer(spidevice& device, ConstBytes command, Bytes answer = {})
{
    whileSelected(device, [&] {
        for (const std::uint8_t byte : command)
            device.transferByte(byte);
        for (std::uint8_t& byte : answer)
            byte = device.transferByte(0);
    });
}

} // namespace spi
} // namespace Karvelonite

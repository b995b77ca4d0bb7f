#pragma once

#include "bus/gpioexpander.h"
#include "bus/i2cbus.h"

#include <memory>

namespace Karvelonite {

/// An output expander without registers; its bus must be able to turn register addressing off.
class drv_pca9570 final : public gpioexpander, public i2cbusdevice
{
public:
    using i2cbusdevice::i2cbusdevice;

    std::uint32_t readPins() override { return bus()->Read(address()); }

    void writePins(std::uint32_t levels) override
    {
        bus()->Write(address(), static_cast<std::uint8_t>(levels));
    }
};

inline std::unique_ptr<drv_pca9570> make_drv_pca9570(std::uint8_t address,
                                                     std::shared_ptr<i2cbus> bus)
{
    return std::make_unique<drv_pca9570>(std::move(bus), address);
}

} // namespace Karvelonite

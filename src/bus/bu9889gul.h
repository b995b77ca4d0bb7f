#pragma once

#include "bus/eeprom.h"

namespace Karvelonite {

class drv_bu9889gul_w final : public EEPROM
{
public:
    drv_bu9889gul_w(std::shared_ptr<i2cbus> bus, std::uint8_t address)
        : EEPROM({std::move(bus), address}, kPageSize, kReadyPollInterval)
    {}

private:
    static constexpr std::size_t kPageSize = 16;
    static constexpr std::chrono::milliseconds kReadyPollInterval{5};
};

} // namespace Karvelonite

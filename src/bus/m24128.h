#pragma once

#include "bus/eeprom.h"

namespace Karvelonite {

/// Takes two address bytes; its bus must be able to turn register addressing off.
class drv_m24128_df final : public EEPROM
{
public:
    drv_m24128_df(std::shared_ptr<i2cbus> bus, std::uint8_t address);

    std::size_t Read(std::uint8_t address, Bytes data) override;
    std::uint8_t Read(std::uint8_t address) override;

private:
    void writeByte(std::uint8_t address, std::uint8_t value) override;
    void writePage(std::uint8_t address, ConstBytes data) override;

    void pointAt(std::uint8_t address);
};

} // namespace Karvelonite

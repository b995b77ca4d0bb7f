#pragma once

#include "bus/i2cbus.h"

namespace Karvelonite {

/// The serializer on a headstage.
class drv_max9271 : public i2cbusdevice
{
public:
    static constexpr std::uint8_t kAddress = 0x80;

    static constexpr std::uint8_t kSpreadSpectrum = 2;
    static constexpr std::uint8_t kMainControl = 4;
    static constexpr std::uint8_t kI2CMethod = 5;
    static constexpr std::uint8_t kOutputDriver = 6;
    static constexpr std::uint8_t kDataFormat = 7;
    static constexpr std::uint8_t kGpioEnable = 14;
    static constexpr std::uint8_t kGpioOutputs = 15;

    explicit drv_max9271(std::shared_ptr<i2cbus> bus) : i2cbusdevice(std::move(bus), kAddress) {}

    /// While set, the serializer leaves out the register byte when it turns a frame into I2C.
    void setI2CMethod(bool withoutRegister) const
    {
        updateBit(kI2CMethod, kI2CMethodBit, withoutRegister);
    }

    void updateRegister(std::uint8_t reg, std::uint8_t mask, std::uint8_t value) const
    {
        update(reg, mask, value);
    }

    /// Adds to the pins that are enabled.
    void enableGPIOs(std::uint8_t mask) const { update(kGpioEnable, mask, mask); }
    void setGPIO(unsigned pin, bool level) const { updateBit(kGpioOutputs, pin, level); }
    void writeGPIOs(std::uint8_t levels) const { write(kGpioOutputs, levels); }

private:
    static constexpr unsigned kI2CMethodBit = 7;
};

} // namespace Karvelonite

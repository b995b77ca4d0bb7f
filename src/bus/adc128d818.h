#pragma once

#include "bus/i2cbus.h"

#include <optional>

namespace Karvelonite {

/// The eight-channel ADC that monitors supplies and cables.
class drv_adc128d818 : public i2cbusdevice
{
public:
    using i2cbusdevice::i2cbusdevice;

    /// Restarts continuous conversion in input mode 0 to 3.
    void setAdvancedConfig(std::uint8_t mode, bool externalReference) const;

    /// The latest conversion of channel 0 to 7; 65536 would be the reference voltage.
    std::uint16_t readChannel(std::uint32_t channel) const;
    /// The same, with nothing and no complaint from a chip that does not answer.
    std::optional<std::uint16_t> tryReadChannel(std::uint32_t channel) const;
};

} // namespace Karvelonite

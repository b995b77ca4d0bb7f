#pragma once

#include "headstage/gen2/twodockheadstage.h"

#include <memory>

namespace Karvelonite {

/// A headstage whose docks take turns on the port's bus, switched by pins of the serializer.
class muxedheadstage : public twodockheadstage
{
public:
    using twodockheadstage::twodockheadstage;

    /// Called before and after every transfer of a dock.
    virtual void selectFlex(int dock) = 0;
    virtual void deselectFlex() {}

protected:
    /// Serializer GPIOs 1 to 5.
    static constexpr std::uint8_t kAllPins = bits(5, 1);
};

/// A flex behind the multiplexer. Its EEPROM and its probe share the dock's bus.
class muxedflex : public eepromflex
{
public:
    static constexpr std::uint8_t kEepromAddress = 0xA0;

    std::shared_ptr<i2cbus> GetI2CBus() override { return m_bus; }

protected:
    muxedflex(headstage& parent, int dock, std::shared_ptr<i2cbus> bus,
              std::shared_ptr<EEPROM> eeprom, const FlexModel& model)
        : eepromflex(parent, dock, std::move(eeprom), model), m_bus(std::move(bus))
    {}

    /// The dock's bus, or null if the dock is empty. On an emulating port it never is.
    static std::shared_ptr<i2cbus> busOfTakenDock(const Origin& caller, muxedheadstage& parent,
                                                  int dock);

private:
    std::shared_ptr<i2cbus> m_bus;
};

} // namespace Karvelonite

#pragma once

#include "device/identity.h"

#include <memory>
#include <optional>

namespace Karvelonite {

class bscport;

enum class HeadstageEepromLayout : std::uint32_t
{
    none, ///< no EEPROM answered
    uninitialized,
    layout1, ///< separate fields
    layout2, ///< the whole record at address 0
};

/// What detection has learned about a headstage, and hands to its factory.
struct HeadstageInfo
{
    bscport* port = nullptr;
    HardwareID hardwareID{};
    HeadstageEepromLayout layout = HeadstageEepromLayout::none;
    std::shared_ptr<EEPROM> eeprom;
};

/// Finds the headstage EEPROM behind an open port and reads it.
std::optional<HeadstageInfo> TryGetHeadstageActivationInfo(bscport& port);

/// The product number comes trimmed. Both take `layout1` or `layout2`.
HardwareID ReadHardwareIDByLayout(EEPROM& eeprom, HeadstageEepromLayout layout);
void WriteHardwareIDByLayout(EEPROM& eeprom, HeadstageEepromLayout layout, const HardwareID& id);

} // namespace Karvelonite

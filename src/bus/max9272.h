/*
 * Register numbers and bits of the deserializer, with a check that reads its main control register
 * to tell whether the link is locked.
 */
#pragma once

#include "bus/i2cbus.h"

namespace Karvelonite {

/// The deserializer of a basestation port.
namespace max9272 {

constexpr std::uint8_t kAddress = 0x90;

constexpr std::uint8_t kMainControl = 4;
constexpr std::uint8_t kEqualizer = 5;
constexpr std::uint8_t kDataFormat = 7;
constexpr std::uint8_t kPrbsErrors = 0x13;

constexpr std::uint8_t kLocked = 0x80;

} // namespace max9272

inline bool deserializer_isLocked(const i2cbusdevice& deserializer)
{
    // The mask leaves 0x80 or 0, which converts to true or false.
    return deserializer.read(max9272::kMainControl) & max9272::kLocked;
}

} // namespace Karvelonite

#pragma once

#include "bus/flashdevice.h"

/// What lies where in the card's two flash memories, of 16 MiB each.
namespace Karvelonite::flashlayout {

constexpr FlashArea carrierImage{0x40'0000, 12 << 20};

constexpr FlashArea boardImage{0x40'0000, 4 << 20};
constexpr std::uint32_t boardIdentity = 0x80'0000;
constexpr std::uint32_t boardSelfTest = 0x84'0000;

static_assert(boardImage.address + boardImage.size <= boardIdentity);

} // namespace Karvelonite::flashlayout

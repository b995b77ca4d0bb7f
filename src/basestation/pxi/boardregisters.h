#pragma once

#include "transport/regio.h"

/// The registers that every connect board has, besides those of the acquisition logic.
namespace Karvelonite::board {

constexpr std::uint32_t identifier = 0x4000'0000;
/// Reads 0 on old firmware, which has its version in `legacyVersion`.
constexpr std::uint32_t version = 0x4000'0020;
constexpr std::uint32_t legacyVersion = 0x4000'00FC;

/// Each kind of board has its own layout of these two.
constexpr std::uint32_t supplyControl = 0x4000'0100;
constexpr std::uint32_t supplyDac = 0x4000'0200;

constexpr std::uint32_t handshake = 0x4000'0104;
constexpr Field ready{handshake, bit(0)};
constexpr std::uint32_t session = 0x4000'0110;
constexpr std::uint32_t temperature = 0x4000'1200;

constexpr std::uint32_t configurationFifo = 0x4000'3100;
constexpr std::uint32_t configurationControl = 0x4000'310C;

constexpr std::uint32_t portCount = 0x6000'0024;

} // namespace Karvelonite::board

#pragma once

#include <cstdint>

/// The register map of the first-generation recording ASIC.
namespace Karvelonite::gen1 {

inline constexpr std::uint8_t kI2CAddress = 0xE0;

inline constexpr std::uint8_t OP_MODE = 0x00;
inline constexpr std::uint8_t OPMODE_POWER_DOWN = 0x80;
inline constexpr std::uint8_t OPMODE_REC = 0x40;
inline constexpr std::uint8_t OPMODE_CAL = 0x20;
inline constexpr std::uint8_t OPMODE_DIG_TEST = 0x10;

inline constexpr std::uint8_t REC_MODE = 0x01;
inline constexpr std::uint8_t kChannelsRun = 0x80;   ///< PSB_F and CH_NRESET
inline constexpr std::uint8_t kRecordingRuns = 0xD0; ///< those two and DIG_NRESET
inline constexpr std::uint8_t kFirstRelease = 0x10;  ///< the bit of these that is set first

inline constexpr std::uint8_t CAL_MOD = 0x02;
inline constexpr std::uint8_t PIX_CAL = 0x80;
inline constexpr std::uint8_t CH_CAL = 0x40;
inline constexpr std::uint8_t CAL_BIT5 = 0x20;
inline constexpr std::uint8_t OSC_STDB = 0x10; ///< set, the test oscillator runs

inline constexpr std::uint8_t TEST_CONFIG_1 = 0x03;
inline constexpr std::uint8_t kLastTestRegister = 0x07;

inline constexpr std::uint8_t STATUS = 0x08;
inline constexpr std::uint8_t SR_OUT = 0x80; ///< what left a chain was what went into it

/// Has no function that the library uses, but must be zero for recording.
inline constexpr std::uint8_t kAuxiliaryRegister = 0x09;

/// The high and the low byte of the length of the next upload.
inline constexpr std::uint8_t SR_LENGTH2 = 0x0F;
inline constexpr std::uint8_t SR_LENGTH1 = 0x10;

/// A shift register, and the register through which it is filled.
struct Chain
{
    int number;
    std::uint8_t reg;
};

inline constexpr Chain SR_CHAIN1{1, 0x0E}; ///< the shank
inline constexpr Chain SR_CHAIN2{2, 0x0D}; ///< the even channels and ADCs
inline constexpr Chain SR_CHAIN3{3, 0x0C}; ///< the odd ones

} // namespace Karvelonite::gen1

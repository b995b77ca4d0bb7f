#pragma once

#include "core/bits.h"

#include <array>
#include <cstdint>

/// The registers of a second-generation ASIC.
namespace Karvelonite::gen2 {

constexpr std::uint8_t OP_MODE = 0x00;
constexpr std::uint8_t REC_MODE = 0x01;
constexpr std::uint8_t CAL_MOD = 0x02;
constexpr std::uint8_t TEST_CONFIG_1 = 0x03; ///< kr2m only
constexpr std::array<std::uint8_t, 5> kTestRegisters{0x04, 0x05, 0x06, 0x07, 0x08};
constexpr std::uint8_t STATUS = 0x09;
constexpr std::uint8_t kFirstSyncRegister = 0x0A; ///< of twelve; kr2m has none

namespace opmode {
constexpr std::uint8_t kPowerDown = bit(7);
constexpr std::uint8_t kRecord = bit(6);
constexpr std::uint8_t kCalibrate = bit(5);
constexpr std::uint8_t kDigitalTest = bit(4);
} // namespace opmode

namespace recmode {
/// The two active-low resets of the recording logic.
constexpr std::uint8_t kRunning = bits(7, 6);
} // namespace recmode

namespace calmod {
constexpr std::uint8_t kTestInput = bits(7, 5);
constexpr std::uint8_t PIX_CAL = bit(7);
constexpr std::uint8_t CH_CAL = bit(6);
constexpr std::uint8_t kBit5Input = bit(5);
constexpr std::uint8_t OSC_STDB = bit(4);
} // namespace calmod

/// In STATUS: what came out of a chain equals what went in.
constexpr std::uint8_t SR_OUT = bit(7);

/// The chains by number. Those of shanks 1 to 3 follow that of shank 0.
constexpr int kFirstShankChain = 1;
constexpr int kEvenBaseChain = 5;
constexpr int kOddBaseChain = 6;

/// How one generation of the ASIC takes its chains.
struct ChainPort
{
    std::uint8_t SR_CHAIN1; ///< the other five lie below it
    std::uint8_t SR_LENGTH1;
    std::uint8_t SR_LENGTH2;
    bool takesBlocks;
    int passes; ///< a checked upload makes one more

    constexpr std::uint8_t registerOf(int chain) const
    {
        return static_cast<std::uint8_t>(SR_CHAIN1 - (chain - 1));
    }
};

constexpr ChainPort kKr2mChainPort{0x11, 0x13, 0x12, /*takesBlocks*/ false, /*passes*/ 2};
/// Of the 2B probe, and of each base of the 2C probe.
constexpr ChainPort kBaseChainPort{0x1B, 0x1D, 0x1C, /*takesBlocks*/ true, /*passes*/ 1};

} // namespace Karvelonite::gen2

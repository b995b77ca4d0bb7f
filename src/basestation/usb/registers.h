#pragma once

#include "basestation/common/registers.h"

// The registers that only the USB box has.

namespace Karvelonite {

constexpr int kBoxPorts = 2;
constexpr std::uint32_t kAdcChannels = 12;
constexpr std::uint32_t kDacChannels = 12;

/// From this version on, the SMA connector can be an input.
constexpr int kFirstBoardWithSmaInput = 4;

namespace boxreg {

/// Where word `index` of a register array lies.
constexpr std::uint32_t word(std::uint32_t index)
{
    return 4 * index;
}

constexpr std::uint32_t bootWordCount = 0x003F'FFF8;
constexpr std::uint32_t bootTrigger = 0x003F'FFFC;
constexpr std::uint32_t bootImage = 0x0040'0000;
constexpr std::uint32_t waveMemory = 0x0200'0000;

constexpr std::uint32_t platformString = 0x4000'0000;
constexpr std::uint32_t firmwareVersion = 0x4000'0020;
constexpr std::uint32_t probeString = 0x6000'0000;

constexpr std::uint32_t control = 0x4001'0000;
constexpr Field acquisitionEdge1{control, bit(0)};
constexpr Field boardHasSmaInput{control, bit(1)};
/// Takes commands; read, it has the bit of each handshake that is complete.
constexpr std::uint32_t command = 0x4001'0004;
constexpr std::uint32_t syncHalfPeriodMs = 0x4001'000C;
constexpr std::uint32_t session = 0x4001'0010;

constexpr std::uint32_t comparatorStates = 0x4002'0004;
constexpr std::uint32_t adcControl = 0x4002'000C;
constexpr Field adcStreaming{adcControl, bit(0)};
constexpr Field adcRange{adcControl, bits(2, 1)};
constexpr std::uint32_t adcSamples = 0x4002'0010;
constexpr std::uint32_t adcUnitWords[] = {0x4002'1000, 0x4002'1040};
constexpr std::uint32_t adcZeroWords[] = {0x4002'1800, 0x4002'1840};

/// The high threshold in the upper half, the low one in the lower.
constexpr std::uint32_t comparatorThresholds(std::uint32_t channel)
{
    return channel == 0 ? 0x4002'0000 : 0x4002'003C + word(channel);
}

constexpr std::uint32_t inputInversion = 0x4003'0000;
constexpr std::uint32_t outputInversion = 0x4003'0004;
constexpr Field smaIsOutput{0x4003'0008, bit(0)};
constexpr std::uint32_t triggerMutes = 0x4003'000C;
constexpr Field acquisitionMuted{triggerMutes, bit(1)};
constexpr Field wavePlayerMuted{triggerMutes, bit(3)};
/// One word for each output of the matrix, in the order of their bits in outputInversion.
constexpr std::uint32_t outputSources = 0x4003'0010;

constexpr std::uint32_t dacStaticLevels = 0x4004'0000;
constexpr std::uint32_t dacLowLevels = 0x4004'0030;
constexpr std::uint32_t dacHighLevels = 0x4004'0060;
constexpr std::uint32_t dacConfiguration = 0x4004'0090;
constexpr std::uint32_t dacEnables = 0x4004'0098;
constexpr std::uint32_t dacDelay = 0x4004'009C;
constexpr std::uint32_t dacMonitorSources = 0x4005'0000;
constexpr std::uint32_t dacMonitorChannels = 0x4005'0030;

constexpr Field dacMode(std::uint32_t channel)
{
    return {0x4004'0094, bits(2 * channel + 1, 2 * channel)};
}

constexpr Field waveRepeats{0x4006'0000, bit(0)};
constexpr Field waveEdge1{0x4006'0000, bit(1)};
constexpr Field waveRunning{0x4006'0000, bit(2)};
constexpr std::uint32_t waveBase = 0x4006'0004;
constexpr std::uint32_t waveSampleCount = 0x4006'0008;
constexpr std::uint32_t waveSkippedSamples = 0x4006'000C;

/// Of the first port.
constexpr Field imuStreaming{0x7001'8000, bit(0)};

constexpr std::uint32_t temperature = 0x8000'0200;
constexpr std::uint32_t i2cController = 0x8001'0000;

} // namespace boxreg

} // namespace Karvelonite

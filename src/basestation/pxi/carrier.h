#pragma once

#include "transport/regio.h"

/// The registers of the PXIe card's carrier, which has the stream, the triggers and the sync clock.
namespace Karvelonite::carrier {

constexpr std::uint32_t session = 0x3F00'0000;

constexpr std::uint32_t identifier = 0x8000'0000;
constexpr std::uint32_t geographicAddress = 0x8000'00EC;
constexpr std::uint32_t version = 0x8000'00FC;

constexpr std::uint32_t control = 0x8000'0100;
constexpr Field streaming{control, bit(0)};
/// Set, it inverts an input; clear, it inverts an output.
constexpr Field smaInversion{control, bit(2)};
constexpr Field triggerEdge{control, bit(4)};
constexpr Field smaIsOutput{control, bit(5)};

constexpr std::uint32_t syncHalfPeriodMs = 0x8000'013C;

// The outputs of the switch matrix have a bit for each input, which is clear while it is connected.
constexpr std::uint32_t firstBackplaneOutput = 0x8000'0140;
constexpr std::uint32_t acquisitionTriggerOutput = 0x8000'0160;
constexpr std::uint32_t statusBitOutput = 0x8000'0164;
constexpr std::uint32_t smaOutput = 0x8000'0168;

constexpr std::uint32_t softwareTrigger = 0x8000'0200;
constexpr std::uint32_t temperature = 0x8000'1200;

} // namespace Karvelonite::carrier

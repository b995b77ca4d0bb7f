#pragma once

#include <optional>

/// Which electrode a channel reaches in each bank.
namespace Karvelonite::gen2 {

constexpr int kAsicChannels = 384;
constexpr int kMostShanks = 4;
constexpr int kBanks = 4;
constexpr int kShankElectrodes = 1280;

/// Nothing where bank D runs past the end of the shank. `channel` is the ASIC's own, 0 to 383.
using ElectrodeTable = std::optional<int> (*)(int shank, int channel, int bank);

/// Four shanks on one ASIC, which take blocks of 48 channels each in its own order.
std::optional<int> ElectrodeTable4S(int shank, int channel, int bank);
/// One shank, whose banks each shuffle the channels within blocks of 32.
std::optional<int> ElectrodeTable1S(int shank, int channel, int bank);
/// A shank with an ASIC to itself, wired straight.
std::optional<int> ElectrodeTable2C(int shank, int channel, int bank);

} // namespace Karvelonite::gen2

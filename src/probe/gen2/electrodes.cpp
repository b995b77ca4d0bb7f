/*
 * Computes electrode numbers from bank and channel: each table permutes the channel within its
 * 384-channel bank, and a shared helper adds the bank's offset and rejects what lies beyond the
 * shank.
 */
#include "probe/gen2/electrodes.h"

#include <array>

namespace Karvelonite::gen2 {
namespace {

// Three full banks cover 1152 electrodes, so the fourth has only positions 0 to 127.
std::optional<int> electrodeAt(int bank, int position)
{
    const int electrode = kAsicChannels * bank + position;
    return electrode < kShankElectrodes ? std::optional{electrode} : std::nullopt;
}

} // namespace

std::optional<int> ElectrodeTable4S(int shank, int channel, int bank)
{
    constexpr int kBlock = 48;
    static constexpr std::array<std::array<int, kAsicChannels / kBlock>, kMostShanks> kBlockOrder{{
        {0, 6, 1, 7, 2, 4, 3, 5},
        {6, 0, 7, 1, 4, 2, 5, 3},
        {2, 4, 3, 5, 0, 6, 1, 7},
        {4, 2, 5, 3, 6, 0, 7, 1},
    }};
    // Shank 1, channel 50, bank 0: block 1 maps to block 0, offset 2, so electrode 2.
    return electrodeAt(bank, kBlock * kBlockOrder[shank][channel / kBlock] + channel % kBlock);
}

std::optional<int> ElectrodeTable1S(int /*shank*/, int channel, int bank)
{
    constexpr int kBlock = 32;
    static constexpr std::array<int, kBanks> kPairStride{2, 14, 26, 22};
    static constexpr std::array<int, kBanks> kOddOffset{1, 9, 17, 25};

    const int inBlock = channel % kBlock;
    // Channel 3 in bank 1 gives 14 * 1 + 9 * 1 = 23, so electrode 384 + 23 = 407.
    const int shuffled = kPairStride[bank] * (inBlock / 2) + kOddOffset[bank] * (inBlock % 2);
    return electrodeAt(bank, channel - inBlock + shuffled % kBlock);
}

std::optional<int> ElectrodeTable2C(int /*shank*/, int channel, int bank)
{
    return electrodeAt(bank, channel);
}

} // namespace Karvelonite::gen2

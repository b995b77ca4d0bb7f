#pragma once

#include "core/log.h"
#include "device/probe.h"
#include "probe/gen2/electrodes.h"

/// The rules on electrode selections that more than one probe has. Each fails in `caller`'s name.
namespace Karvelonite::gen2 {

constexpr std::uint32_t kAllBanks = BANK_A | BANK_B | BANK_C | BANK_D;

constexpr bool isShank(int shank)
{
    return shank >= 0 && shank < kMostShanks;
}

inline void requireKnownBanks(const Origin& caller, std::uint32_t banks)
{
    if (banks > kAllBanks)
        caller.fail(WRONG_BANK, "invalid bank selection (", FormatBankMask(banks),
                    "). Probe only supports connections on bank A/B/C/D.");
}

inline void requireSingleBank(const Origin& caller, std::uint32_t banks)
{
    if (popcount32(banks) > 1)
        caller.fail(WRONG_BANK, "Invalid bank selection (", FormatBankMask(banks),
                    "): MS probe can only connect to single bank!");
}

/// Each of the selected banks must have an electrode for the channel.
inline void requireElectrodes(const Origin& caller, ElectrodeTable electrodeOf, int channel,
                              ElectrodeSelection selection)
{
    for (int bank = 0; pop_lowest_bit(selection.banks, bank);)
        if (!electrodeOf(selection.shank, channel % kAsicChannels, bank))
            caller.fail(WRONG_BANK, "Invalid electrode bank (", FormatBank(bit(bank)),
                        ") for channel ", channel);
}

} // namespace Karvelonite::gen2

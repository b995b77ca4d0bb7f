/*
 * Selects electrodes by groups of channels, by setting switches in the image of the shank chain.
 * The probe forwards its calls to UHD2ShankConfig, which checks them against the current column
 * pattern and then rewrites all switches of the group. The pattern has to be chosen first, because
 * choosing one disconnects every group.
 */
#include "probe/gen1/uhd2probe.h"

namespace Karvelonite {
namespace {

constexpr Gen1Model kModel{
    .className = "uhd2_probe",
    .wiring = ShankWiring::groups,
    .hasInternalReference = false,
    .flushesShankChain = true,
    .channelCheck = {"uhd2_probe", "validate"},
    .referenceCheck = {"uhd2_probe", "validatereference"},
    .gainRowRefusal = {.origin = {"UHD2ShankConfig", "set_gain_correction"},
                       .before = "Channel ",
                       .after = " out of bounds",
                       .index = "Channel"},
};

constexpr int kGroupCount = 24;
constexpr int kBankCount = 16;
constexpr int kNoBank = 255;
constexpr int kMostBanksAtOnce = 2;

/// A bank has one switch for each group. The groups lie in fours, each four in the order 0 3 2 1
/// in an even bank and 2 1 0 3 in an odd one.
constexpr int switchOf(int group, int bank)
{
    // Starting from 4 keeps the remainder from going negative. Group 5 in bank 3 gets place (4 - 1
    // + 2) % 4 = 1 and so switch 72 + 4 + 1 = 77; in bank 2 it gets place 3 and switch 55.
    const int placeInFour = (4 - group % 4 + 2 * (bank % 2)) % 4;
    return kGroupCount * bank + 4 * (group / 4) + placeInFour;
}

} // namespace

void UHD2ShankConfig::select_column_pattern(columnpattern_t pattern)
{
    if (pattern != COLUMNPATTERN_0 && pattern != COLUMNPATTERN_1 && pattern != COLUMNPATTERN_ALL)
        fail(PARAMETER_INVALID, "invalid parameter pattern: ", pattern, ".");
    m_pattern = pattern;
    // Pattern 0 enables the first column, pattern 1 the second, and ALL both. The groups are then
    // disconnected, or a pair of banks allowed under a single column would survive a change to
    // ALL, which forbids it.
    m_chain.enableColumns(pattern != COLUMNPATTERN_1, pattern != COLUMNPATTERN_0);
    for (int group = 0; group < kGroupCount; ++group)
        connect(group, BANK_NONE);
}

void UHD2ShankConfig::select_electrode_group(int group, int bank)
{
    verify_channel_group(group);
    // This has to come before verify_bank(), which would refuse 255 as out of range.
    if (bank == kNoBank) {
        connect(group, BANK_NONE);
        return;
    }
    verify_bank(bank);
    connect(group, bit(bank));
}

void UHD2ShankConfig::select_electrode_group_mask(int group, std::uint32_t banks)
{
    verify_channel_group(group);
    verify_mask(banks);
    const int count = popcount32(banks);
    if (count > kMostBanksAtOnce)
        fail(PARAMETER_INVALID, "Can select at most 2 banks (", count, " selected)");
    // Mask 0x0005 names two banks: it is accepted with a single column and refused with ALL. An
    // empty mask passes and disconnects the group.
    if (count == kMostBanksAtOnce && m_pattern == COLUMNPATTERN_ALL)
        fail(PARAMETER_INVALID, "Cannot select 2 banks when column pattern is set to ALL");
    connect(group, banks);
}

void UHD2ShankConfig::verify_channel_group(int group)
{
    if (group < 0 || group >= kGroupCount)
        fail(WRONG_CHANNEL, "Invalid channel group: ", group);
}

void UHD2ShankConfig::verify_bank(int bank)
{
    if (bank < 0 || bank >= kBankCount)
        fail(WRONG_BANK, "Invalid bank: ", bank);
}

void UHD2ShankConfig::verify_mask(std::uint32_t banks)
{
    if (banks >= bit(kBankCount))
        fail(PARAMETER_INVALID, "Invalid bank mask: ", banks);
}

void UHD2ShankConfig::connect(int group, std::uint32_t banks)
{
    for (int bank = 0; bank < kBankCount; ++bank)
        m_chain.setSwitch(switchOf(group, bank), banks & bit(bank));
}

// The base class is built before m_groups, whose constructor already writes the column bits into
// the chain that shank() returns.
uhd2_probe::uhd2_probe(flex& parent) : gen1probe(parent, kModel) {}

void uhd2_probe::clearConfiguration()
{
    gen1probe::clearConfiguration();
    // The reset comes last, so that the column bits in the chain agree with the stored pattern,
    // whatever the base class did to the image.
    m_groups.reset();
}

void uhd2_probe::selectColumnPattern(columnpattern_t pattern)
{
    m_groups.select_column_pattern(pattern);
}

void uhd2_probe::selectElectrodeGroup(int group, int bank)
{
    m_groups.select_electrode_group(group, bank);
}

void uhd2_probe::selectElectrodeGroupMask(int group, electrodebanks_t banks)
{
    m_groups.select_electrode_group_mask(group, banks);
}

} // namespace Karvelonite

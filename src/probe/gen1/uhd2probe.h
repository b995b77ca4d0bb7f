#pragma once

#include "probe/gen1/gen1probe.h"

namespace Karvelonite {

/// The switches of a shank on which each of 24 groups of channels chooses among 16 banks.
class UHD2ShankConfig
{
public:
    explicit UHD2ShankConfig(ShankChain& chain) : m_chain(chain) { reset(); }

    void reset() { select_column_pattern(COLUMNPATTERN_ALL); }
    /// Disconnects every group.
    void select_column_pattern(columnpattern_t pattern);
    void select_electrode_group(int group, int bank);
    void select_electrode_group_mask(int group, std::uint32_t banks);

private:
    static void verify_channel_group(int group);
    static void verify_bank(int bank);
    static void verify_mask(std::uint32_t banks);

    void connect(int group, std::uint32_t banks);

    ShankChain& m_chain;
    columnpattern_t m_pattern = COLUMNPATTERN_ALL;
};

/// Selects electrodes by groups of channels. Its gain file has a row for each channel.
class uhd2_probe final : public gen1probe
{
public:
    explicit uhd2_probe(flex& parent);

    void selectColumnPattern(columnpattern_t pattern) override;
    void selectElectrodeGroup(int group, int bank) override;
    void selectElectrodeGroupMask(int group, electrodebanks_t banks) override;

private:
    void clearConfiguration() override;

    UHD2ShankConfig m_groups{shank()};
};

} // namespace Karvelonite

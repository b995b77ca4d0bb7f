/*
 * Checks how channel, electrode and reference settings travel from the API to the simulated ASIC
 * and shank. Settings are collected in the library and sent by a commit or by init, so tests make
 * their calls, commit and then inspect the whole chip, including the channels that should not have
 * changed. The last group goes through invalid calls for each kind of probe and checks the code,
 * the error line and that nothing reached the hardware.
 */
#include "tests/probe/gen1rig.h"

#include <functional>

namespace Karvelonite::test {
namespace {

using enum sim::Gen1Probe::Type;
using Channel = sim::Gen1Asic::Channel;
using Reference = sim::Gen1Asic::Reference;

// Lets a test pass any bits as a mask, including those that the API has to refuse.
constexpr electrodebanks_t banks(std::uint32_t mask)
{
    return static_cast<electrodebanks_t>(mask);
}

class Gen1Settings : public EveryGen1Kind
{};

INSTANTIATE_TEST_SUITE_P(Of, Gen1Settings, ValuesIn(kGen1Kinds), PrintToStringParamName());

TEST_P(Gen1Settings, ReachTheirOwnChannelWithTheCommit)
{
    // Gain and reference are each set twice on channel 0, and the later call must win: codes 6 and
    // 1, and the external reference.
    ASSERT_EQ(call(setStdb, 0, true), SUCCESS);
    ASSERT_EQ(call(setGain, 0, 7, 7), SUCCESS);
    ASSERT_EQ(call(setGain, 0, 6, 1), SUCCESS);
    ASSERT_EQ(call(setReference, 0, 0, REF_TIP, 0), SUCCESS);
    ASSERT_EQ(call(setReference, 0, 0, REF_EXT, 0), SUCCESS);
    ASSERT_EQ(call(setAPCornerFrequency, 127, true), SUCCESS);
    ASSERT_EQ(call(setGain, 127, 3, 4), SUCCESS);
    ASSERT_EQ(call(setReference, 127, 0, REF_TIP, 0), SUCCESS);
    // Until the commit, nothing at all may have been sent to the ASIC.
    EXPECT_THAT(asic().uploads, IsEmpty());
    commit();

    // The other channels must keep their defaults. The two changed ones are looked up by ASIC
    // channel: on nhp1 channel 0 is ASIC channel 5 and 127 is 121.
    std::vector<Channel> expected(384);
    expected[kind.asicChannels[0]] = {Reference::external, 6, 1, true, false};
    expected[kind.asicChannels[1]] = {Reference::tip, 3, 4, false, true};
    for (int channel = 0; channel < 384; ++channel)
        EXPECT_EQ(asic().channel(channel), expected[channel]) << channel;

    // Reading back uses the channel number of the API, so a remapped probe must map it the same
    // way as when setting.
    int ap = 0;
    int lfp = 0;
    ASSERT_EQ(call(getGain, 127, &ap, &lfp), SUCCESS);
    EXPECT_EQ(std::pair(ap, lfp), std::pair(3, 4));
}

TEST_P(Gen1Settings, InitGivesEveryChannelItsDefaults)
{
    // Makes channel 0 differ from the defaults, so that init has something to undo.
    ASSERT_EQ(call(setStdb, 0, true), SUCCESS);
    ASSERT_EQ(call(setAPCornerFrequency, 0, true), SUCCESS);
    ASSERT_EQ(call(setReference, 0, 0, REF_EXT, 0), SUCCESS);
    ASSERT_EQ(call(init), SUCCESS);

    for (int channel = 0; channel < 384; ++channel) {
        // The ASIC has 384 channels on every kind, but nhp1 uses the first 128. The rest keep AP
        // gain code 0, while used ones get 4.
        const bool used = channel < kind.channels;
        EXPECT_EQ(asic().channel(channel), (Channel{.apGain = used ? 4 : 0})) << channel;
        // init connects bank A, where electrode and channel numbers are equal. Channel 191 is left
        // out, as its electrode serves as a reference.
        const bool connected = used && kind.hasBanks && channel != 191;
        // The boolean is the length of the vector: one element equal to `channel` when connected,
        // and none otherwise.
        EXPECT_EQ(asic().electrodesOf(channel), std::vector<int>(connected, channel));
    }
    // init also writes the ADCs: both comparator values become 16, except on uhd3, where they stay
    // 0.
    const int comparators = is(uhd3) ? 0 : 16;
    for (int adc = 0; adc < 32; ++adc)
        EXPECT_EQ(asic().adc(adc), (sim::Gen1Asic::Adc{comparators, comparators})) << adc;
    EXPECT_FALSE(board().ledOn());
}

class Gen1Shank : public Gen1Rig
{};

TEST_F(Gen1Shank, ConnectsTheElectrodesOfTheSelectedBanks)
{
    // An electrode is 384 * bank + ASIC channel, also on nhp1 with its 128 channels: channel 17 is
    // ASIC channel 102, so banks A and B give 102 and 486. On nhp2Long, bits 11 and 0 on channel 5
    // give 5 and 4229. A mask of 0 disconnects the channel.
    const struct
    {
        Gen1Type type;
        int channel;
        std::uint32_t banks;
        int asicChannel;
        std::vector<int> electrodes;
    } rows[]{
        {kr1, 0, 0b111, 0, {0, 384, 768}},
        {kr1, 383, 0b010, 383, {767}},
        {kr1, 189, 0, 189, {}},
        {nhp1, 84, 0b100, 0, {768}},
        {nhp1, 17, 0b011, 102, {102, 486}},
        {nhp2Medium, 0, 1 << 6, 0, {2304}},
        {nhp2Medium, 383, 1 << 5, 383, {2303}},
        {nhp2Long, 5, 1 << 11 | 1, 5, {5, 4229}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(&row - rows);
        openNew(row.type);
        // Selects bank B first, so that the mask has to replace the earlier choice and not add to
        // it.
        ASSERT_EQ(call(selectElectrode, row.channel, 0, 1), SUCCESS);
        ASSERT_EQ(call(selectElectrodeMask, row.channel, 0, banks(row.banks)), SUCCESS);
        commit();
        EXPECT_EQ(asic().electrodesOf(row.asicChannel), row.electrodes);
        // Counts the closed switches of the whole shank, so a leftover from bank B or a switch on
        // another channel would be found.
        EXPECT_EQ(std::ranges::count(asic().shank().switches, true), std::ssize(row.electrodes));
    }
}

TEST_F(Gen1Shank, ConnectsAReferenceWhileAnyChannelUsesIt)
{
    // Commits before it looks, since a change of reference reaches the shank only then.
    const auto connected = [&] {
        commit();
        return std::pair{asic().shank().externalReference, asic().shank().tipReference};
    };
    for (const Gen1Type type : {kr1, nhp1, nhp2Medium, uhd2}) {
        SCOPED_TRACE(static_cast<int>(type));
        openNew(type);
        // Channel 3 asks for the external reference twice but must count as one user. Otherwise
        // the switch would stay closed when channels 3 and 4 have both moved on.
        for (const int channel : {3, 3, 4})
            ASSERT_EQ(call(setReference, channel, 0, REF_EXT, 0), SUCCESS);
        EXPECT_EQ(connected(), std::pair(true, false));
        // Channel 4 still uses the external reference, so now both are connected.
        ASSERT_EQ(call(setReference, 3, 0, REF_TIP, 0), SUCCESS);
        EXPECT_EQ(connected(), std::pair(true, true));
        // The last user of the external reference is gone, while channel 3 keeps the tip
        // connected.
        ASSERT_EQ(call(setReference, 4, 0, REF_NONE, 0), SUCCESS);
        EXPECT_EQ(connected(), std::pair(false, true));

        // Reopening forgets the users as well as the switches: the next commit connects neither
        // reference.
        ASSERT_EQ(call(closeProbe), SUCCESS);
        ASSERT_EQ(call(openProbe), SUCCESS);
        EXPECT_EQ(connected(), std::pair(false, false));
    }
}

TEST_F(Gen1Shank, TheLatestInternalReferenceChoosesTheBank)
{
    // The internal reference is the electrode at position 191 of a bank: 2 * 384 + 191 = 959 for
    // bank C, 575 for bank B and 11 * 384 + 191 = 4415.
    const struct
    {
        Gen1Type type;
        int bank;
        int electrode;
        const char* line;
    } rows[]{
        {kr1, 2, 959,
         "kr1_probe::updateconfigurationbits: 2 channels have internal references "
         "selected. Connecting to internal reference bank C."},
        {nhp1, 1, 575,
         "nhp1_probe_base::updateconfigurationbits: 2 channels have internal "
         "references selected. Connecting to internal reference bank mask B."},
        {nhp2Long, 11, 4415,
         "nhp2_probe::CommitConfiguration: 0 channels use EXT electrode "
         "reference. ExtElectrode1/2 disabled"},
    };
    for (const auto& row : rows) {
        openNew(row.type);
        // Channel 10 asks for bank A and channel 11 then for another. All channels share one
        // internal reference, so the later choice applies to both and a single electrode is
        // connected.
        ASSERT_EQ(call(setReference, 10, 0, REF_INT, 0), SUCCESS);
        ASSERT_EQ(call(setReference, 11, 0, REF_INT, row.bank), SUCCESS);
        // The expected line is logged at level 5, so the level is raised for this commit and put
        // back right after.
        log.setLevel(5);
        commit();
        log.setLevel(2);
        EXPECT_THAT(log.lines(5), Contains(row.line));
        EXPECT_THAT(asic().electrodesOf(191), ElementsAre(row.electrode));
        // Channel 10 still uses the internal reference after channel 11 moved the bank. On nhp1 it
        // is ASIC channel 49.
        EXPECT_EQ(asic().channel(row.type == nhp1 ? 49 : 10).reference, Reference::internal);

        // The reference electrode is released once neither channel uses it.
        for (const int channel : {10, 11})
            ASSERT_EQ(call(setReference, channel, 0, REF_NONE, 0), SUCCESS);
        commit();
        EXPECT_THAT(asic().electrodesOf(191), IsEmpty());
    }
}

TEST_F(Gen1Shank, Uhd2SwitchesEachGroupToItsOwnBank)
{
    openNew(uhd2);
    // There are 24 groups and 16 banks, so bank numbers repeat: group 20 gets bank 4, then bank 9
    // with a shift of 5. The second round shows that the earlier bank is let go.
    for (const int shift : {0, 5}) {
        for (int group = 0; group < 24; ++group)
            ASSERT_EQ(call(selectElectrodeGroup, group, (group + shift) % 16), SUCCESS);
        // init sends the groups as selected; it does not reset them.
        ASSERT_EQ(call(init), SUCCESS);
        for (int group = 0; group < 24; ++group)
            EXPECT_THAT(asic().banksOfGroup(group), ElementsAre((group + shift) % 16));
    }
    // No column pattern has been chosen, so both columns are on.
    EXPECT_EQ(asic().shank().columns, std::pair(true, true));

    // 255 stands for no bank and disconnects the group.
    ASSERT_EQ(call(selectElectrodeGroup, 7, 255), SUCCESS);
    commit();
    EXPECT_THAT(asic().banksOfGroup(7), IsEmpty());
}

TEST_F(Gen1Shank, Uhd2StartsAfreshWithEachColumnPattern)
{
    openNew(uhd2);
    // Selected under the default pattern. The change of pattern must drop it.
    ASSERT_EQ(call(selectElectrodeGroup, 0, 1), SUCCESS);
    ASSERT_EQ(call(selectColumnPattern, COLUMNPATTERN_1), SUCCESS);
    // 0x8001 names banks 0 and 15. Two banks in one group are allowed here because the pattern
    // uses a single column.
    ASSERT_EQ(call(selectElectrodeGroupMask, 23, banks(0x8001)), SUCCESS);
    commit();
    EXPECT_EQ(asic().shank().columns, std::pair(false, true));
    EXPECT_THAT(asic().banksOfGroup(0), IsEmpty());
    EXPECT_THAT(asic().banksOfGroup(23), ElementsAre(0, 15));

    ASSERT_EQ(call(closeProbe), SUCCESS);
    ASSERT_EQ(call(openProbe), SUCCESS);
    // Opening restores the pattern with both columns, under which the very same mask is refused.
    EXPECT_EQ(call(selectElectrodeGroupMask, 23, banks(0x8001)), PARAMETER_INVALID);
    commit();
    EXPECT_EQ(asic().shank().columns, std::pair(true, true));
    // The selection made before closing is gone, and the refused mask has added nothing.
    EXPECT_THAT(asic().shank().switches, Each(false));
}

class Gen1Refusals : public Gen1Rig
{
protected:
    // A call to try, the code it must return and the error line it must log. An empty line means
    // that no error may be logged, which fits calls that succeed and those that merely warn.
    struct Row
    {
        std::function<KR_ErrorCode()> attempt;
        KR_ErrorCode code;
        std::string line = {};
    };

    template <typename... Arguments>
    static auto tried(Arguments... arguments)
    {
        // Keeps copies of the arguments and runs later, because the rows are built before expectOf
        // opens the probe.
        return [=] { return call(arguments...); };
    }

    /// None of the attempts may leave a trace in the chains.
    void expectOf(Gen1Type type, const std::vector<Row>& rows)
    {
        // The probe is opened but not initialised, so its chains hold zeros, which the checks
        // after the commit depend on.
        openNew(type);
        for (const Row& row : rows) {
            // Emptied for each row, so an error from the previous attempt cannot satisfy this one.
            // After the loop, the log holds what the last row caused.
            log.clear();
            EXPECT_EQ(row.attempt(), row.code) << row.line;
            EXPECT_EQ(log.lastError(), row.line);
        }
        // Sends whatever the attempts may have left in the library. Without it, a setting stored
        // in spite of its error would stay unseen.
        commit();
        EXPECT_THAT(asic().shank().switches, Each(false));
        for (int channel = 0; channel < 384; ++channel)
            EXPECT_EQ(asic().channel(channel), Channel{});
    }

    static std::string badChannel(const std::string& function, int channel)
    {
        return function + ": invalid channel: " + std::to_string(channel) + ". index out of bound.";
    }
};

// clang-format off
TEST_F(Gen1Refusals, Kr1)
{
    // Arguments that are wrong in two ways fix the order of the checks: channel before shank,
    // shank before the reference electrode, reference type before shank, channel before gain and
    // AP before LFP. A mask with one invalid bank is refused as a whole. Bank C ends at channel
    // 191, because channel 192 would be electrode 768 + 192 = 960, one past the last. Channel 191
    // is refused even when it is only to be disconnected.
    expectOf(kr1, {
        {tried(selectElectrode, 384, 1, 0), WRONG_CHANNEL, badChannel("validatechannel", 384)},
        {tried(selectElectrode, 191, 1, 0), WRONG_SHANK,
         "kr1_probe::BindElectrode: invalid shank: 1. Probe only supports 1 shank."},
        {tried(selectElectrode, 191, 0, 255), WRONG_CHANNEL,
         "kr1_probe::BindElectrode: invalid channel: 191. selection of reference electrode 191/575/959 not allowed"},
        {tried(selectElectrodeMask, 0, 0, banks(9)), WRONG_BANK,
         "kr1_probe::BindElectrode: invalid electrode bank selection A/D. Only bank A/B/C are valid."},
        {tried(selectElectrode, 192, 0, 2), WRONG_BANK,
         "kr1_probe::BindElectrode: invalid electrode bank selection C for channel 192. Only bankA/B are valid in channel range 192..383."},
        {tried(setReference, 0, 1, REF_INT_ALT, 0), WRONG_REF,
         "probe::validatereference: invalid channel reference value: 3"},
        {tried(setReference, 0, 1, REF_EXT, 0), WRONG_SHANK,
         "kr1_probe::SetReference: invalid shank: 1. Probe only supports 1 shank."},
        {tried(setGain, -1, 8, 0), WRONG_CHANNEL, badChannel("validatechannel", -1)},
        {tried(setGain, 0, -1, 8), WRONG_AP, "kr1_probe::SetGain: invalid AP gain: -1."},
        {tried(setGain, 0, 7, 8), WRONG_LFP, "kr1_probe::SetGain: invalid LFP gain: 8."},
        {tried(setOPMODE, probe_opmode_t{3}), PARAMETER_INVALID,
         "kr1_probe::setOpMode: invalid parameter mode: 3."},
        {tried(setCALMODE, testinputmode_t{-1}), PARAMETER_INVALID,
         "kr1_probe::setCalMode: invalid parameter mode: -1."},
    });
}

TEST_F(Gen1Refusals, Nhp1)
{
    // Valid channels end at 127 here, although the ASIC has 384. setReference takes any shank on
    // this kind, so shank 5 succeeds, while selectElectrode checks it.
    expectOf(nhp1, {
        {tried(setStdb, 128, true), WRONG_CHANNEL, badChannel("nhp1_probe::validate_and_remap_channel_index", 128)},
        {tried(selectElectrode, 0, 1, 0), WRONG_SHANK,
         "nhp1_probe::BindElectrode: invalid shank: 1. Probe only supports 1 shank."},
        {tried(selectElectrode, 0, 0, 3), WRONG_BANK,
         "nhp1_probe::BindElectrode: invalid electrode bank selectionD. Only bank A/B/C are valid."},
        {tried(setReference, 0, 5, REF_NONE, 0), SUCCESS},
    });
    // The custom kind has all 384 channels but neither an internal reference nor a choice of
    // electrodes.
    expectOf(nhp1Custom, {
        {tried(setGain, 384, 8, 0), WRONG_CHANNEL, badChannel("nhp1_custom_probe::validate_and_remap_channel_index", 384)},
        {tried(setReference, 0, 0, REF_INT, 0), WRONG_REF,
         "nhp1_custom_probe::ValidateReference: invalid channel reference value: 2"},
        {tried(selectElectrode, 0, 0, 0), NOTSUPPORTED, "probe::BindElectrode: NOTSUPPORTED on this probe"},
    });
}

TEST_F(Gen1Refusals, Nhp2)
{
    // The last bank is a partial one: channel 192 in bank G would be electrode 6 * 384 + 192 =
    // 2496, just past the end. Disconnecting with 255 ignores the shank. Unlike kr1, the gain is
    // checked before the channel, so channel 384 with gain code 8 reports the gain.
    expectOf(nhp2Medium, {
        {tried(selectElectrode, -1, 0, 0), WRONG_CHANNEL, badChannel("nhp2_probe::validate", -1)},
        {tried(selectElectrode, 0, 0, 7), WRONG_BANK,
         "nhp2_probe::BindElectrode: invalid electrode bank: H. Only bank A-G are allowed."},
        {tried(selectElectrode, 192, 0, 6), WRONG_BANK,
         "nhp2_probe::BindElectrode: invalid electrode bank: G for channel 192. Only bank A/B/C/D/E/F are valid in channel range 192..383."},
        {tried(selectElectrode, 0, 9, 255), SUCCESS},
        {tried(setGain, 384, 8, 0), WRONG_AP, "KR1BaseConfig::SetGain: invalid AP gain: 8."},
        {tried(setGain, 384, 7, 0), WRONG_CHANNEL, badChannel("KR1BaseConfig::getchain", 384)},
        {tried(selectElectrode, 191, 0, 0), WRONG_CHANNEL},
    });
    // Channel 191 is refused with a warning and not an error. Its row has to stay last, since the
    // log is emptied before each one.
    EXPECT_THAT(log.warnings(), ElementsAre(
        "nhp2_probe::BindElectrode: invalid channel: 191. selection of reference electrode not allowed"));
}

TEST_F(Gen1Refusals, Uhd1AndUhd3)
{
    // uhd1 accepts the selection of an electrode with any shank and bank shown here, even for
    // channel 191, but no switch may close. The channel number is still checked.
    expectOf(uhd1, {
        {tried(selectElectrode, 191, 3, 11), SUCCESS},
        {tried(selectElectrode, 384, 0, 0), WRONG_CHANNEL, badChannel("uhd1_probe::validate", 384)},
    });
    // Electrodes cannot be selected at all. For references the channel is checked before the type,
    // as the first of the two rows is wrong in both.
    expectOf(uhd3, {
        {tried(selectElectrode, 0, 0, 0), NOTSUPPORTED, "probe::BindElectrode: NOTSUPPORTED on this probe"},
        {tried(setReference, 384, 0, REF_INT, 0), WRONG_CHANNEL, badChannel("uhd3_probe::validate_channel", 384)},
        {tried(setReference, 0, 0, REF_INT, 0), WRONG_REF,
         "uhd3_probe::validate_reference: invalid channel reference value: 2"},
    });
}

TEST_F(Gen1Refusals, Uhd2)
{
    // The group is checked before the bank, as group 24 is refused even with 255. Bank 16 and bit
    // 16 of a mask, 0x10000, are the first values past the end. Three banks are too many under any
    // pattern and get a message of their own. Two are refused here because a newly opened probe
    // uses both columns.
    expectOf(uhd2, {
        {tried(setReference, 0, 0, REF_INT, 0), WRONG_REF,
         "uhd2_probe::validatereference: invalid channel reference value: 2"},
        {tried(selectColumnPattern, columnpattern_t{3}), PARAMETER_INVALID,
         "UHD2ShankConfig::select_column_pattern: invalid parameter pattern: 3."},
        {tried(selectElectrodeGroup, 24, 255), WRONG_CHANNEL,
         "UHD2ShankConfig::verify_channel_group: Invalid channel group: 24"},
        {tried(selectElectrodeGroupMask, -1, BANK_A), WRONG_CHANNEL,
         "UHD2ShankConfig::verify_channel_group: Invalid channel group: -1"},
        {tried(selectElectrodeGroup, 0, 16), WRONG_BANK, "UHD2ShankConfig::verify_bank: Invalid bank: 16"},
        {tried(selectElectrodeGroupMask, 0, banks(0x10000)), PARAMETER_INVALID,
         "UHD2ShankConfig::verify_mask: Invalid bank mask: 65536"},
        {tried(selectElectrodeGroupMask, 0, banks(7)), PARAMETER_INVALID,
         "UHD2ShankConfig::select_electrode_group_mask: Can select at most 2 banks (3 selected)"},
        {tried(selectElectrodeGroupMask, 0, banks(3)), PARAMETER_INVALID,
         "UHD2ShankConfig::select_electrode_group_mask: Cannot select 2 banks when column pattern is set to ALL"},
    });
}
// clang-format on

} // namespace
} // namespace Karvelonite::test

/*
 * Checks that what the configuration calls set for a Gen2 probe arrives in its simulated ASICs. A
 * test opens the probe, makes settings by channel, shank and bank, uploads them, and then asks the
 * simulated ASIC what is connected, which reference is in use or what a register holds.
 * Electrodes, references and standby are uploaded before the tests look at them, whereas the
 * operating and calibration modes are expected in their registers without an upload. Refused calls
 * are listed in tables by model, and the upload itself is compared frame by frame.
 */
#include "tests/probe/gen2rig.h"

namespace Karvelonite::test {
namespace {

using Reference = sim::Gen2Asic::Reference;
using Site = sim::Gen2Asic::Site;

constexpr std::uint8_t kOpMode = 0;
constexpr std::uint8_t kCalMode = 2;

class Gen2Configuration : public EveryGen2Model
{
protected:
    // An ASIC serves 384 channels, so this is 1 for a probe of 384 channels and 4 for one of 1536.
    // Channel / 384 is then the ASIC, and channel % 384 the channel within it.
    int asicCount() const { return model.channels / 384; }

    /// `shank` counts within the channel's ASIC. A refused channel is disconnected.
    void selectEverywhere(int shank, int bank)
    {
        for (int channel = 0; channel < model.channels; ++channel) {
            // Where a probe has several ASICs, the shank number goes up with the ASIC: `shank` 0
            // becomes shank 1 for channel 400. With one ASIC the quotient is 0 and changes
            // nothing.
            const int ofProbe = shank + channel / 384;
            // Refusals come up on bank 3, which has electrodes for 128 channels of an ASIC. Bank
            // 255 disconnects a refused channel; otherwise it would keep the electrode of the bank
            // before and spoil the counts.
            if (selectElectrode(slot, 1, 1, channel, ofProbe, bank) != SUCCESS) {
                ASSERT_EQ(selectElectrode(slot, 1, 1, channel, ofProbe, 255), SUCCESS);
            }
        }
        upload();
    }
};

INSTANTIATE_TEST_SUITE_P(Of, Gen2Configuration, Values(kKr2mMs, kKr2mSs, k2bMs, k2bSs, k2c),
                         PrintToStringParamName());

TEST_P(Gen2Configuration, InitLeavesEveryChannelOnBankAWithoutAReference)
{
    ASSERT_EQ(openProbe(slot, 1, 1), SUCCESS);
    ASSERT_EQ(setStdb(slot, 1, 1, 7, true), SUCCESS);
    ASSERT_EQ(selectElectrode(slot, 1, 1, 7, 0, 1), SUCCESS);
    // With channel 191 disconnected here, a count of 384 below shows that `init` connects it again
    // on the models that do not spare it.
    ASSERT_EQ(selectElectrode(slot, 1, 1, 191, 0, 255), SUCCESS);
    ASSERT_EQ(setCALMODE(slot, 1, 1, TESTINPUT_CH_CAL), SUCCESS);

    // No upload follows, so `init` has to bring its defaults to the ASICs by itself.
    ASSERT_EQ(init(slot, 1, 1), SUCCESS);

    EXPECT_EQ(textOf(getProbeDriverID, slot, 1, 1),
              std::string{"class Karvelonite::"} + model.name);
    const bool sparesChannel191 = model.internalReference == REF_INT;
    for (int index = 0; index < asicCount(); ++index) {
        EXPECT_THAT(asic(index).connectedElectrodes(0),
                    AllOf(SizeIs(sparesChannel191 ? 383 : 384), Each(Lt(384))));
        EXPECT_EQ(asic(index).reference(7), Reference::none);
        EXPECT_FALSE(asic(index).standby(7));
        EXPECT_FALSE(asic(index).externalReferenceConnected(0));
        EXPECT_EQ(asic(index).peek(kOpMode), 0x40);
        EXPECT_EQ(asic(index).peek(kCalMode), 0);
    }
}

// The probe is not opened again between the rounds, so a selection also has to take back the one
// before: the shanks that were not chosen must come out empty. Three banks of 384 electrodes and a
// last one of 128 make 1280 a shank.
TEST_P(Gen2Configuration, EveryElectrodeOfEveryShankCanBeReached)
{
    start();
    for (int shank = 0; shank < model.shanksPerAsic; ++shank) {
        for (int bank = 0; bank < 4; ++bank) {
            selectEverywhere(shank, bank);
            for (int index = 0; index < asicCount(); ++index)
                for (int other = 0; other < model.shanksPerAsic; ++other)
                    EXPECT_THAT(asic(index).connectedElectrodes(other),
                                AllOf(SizeIs(other != shank ? 0
                                             : bank == 3    ? 128
                                                            : 384),
                                      Each(AllOf(Ge(384 * bank), Lt(384 * (bank + 1))))))
                        << "shank " << shank << ", bank " << bank;
        }
    }
}

/// Over the rounds each channel takes every bank of every shank, out of step with the others.
TEST_P(Gen2Configuration, EachElectrodeLeadsToTheChannelThatSelectedIt)
{
    start();
    for (int round = 0; round < 16; ++round) {
        std::vector<std::optional<Site>> expected(model.channels); // with the bank as electrode
        for (int channel = 0; channel < model.channels; ++channel) {
            // A turn counts through the banks first and then the shanks, so 16 rounds cover four
            // shanks of four banks. In round 0, channel 10 has turn 100 / 7 = 14, which is shank
            // 14 / 4 = 3 and bank 14 % 4 = 2. The square keeps neighbouring channels from moving
            // in step.
            const int turn = round + channel * channel / 7 + channel / 384;
            const int shank = turn / 4 % model.shanksPerAsic;
            const int bank = turn % 4;
            // Disconnected first, so that a channel whose new bank is refused does not keep its
            // site of the last round; `expected` stays empty for it.
            ASSERT_EQ(selectElectrode(slot, 1, 1, channel, shank + channel / 384, 255), SUCCESS);
            if (selectElectrode(slot, 1, 1, channel, shank + channel / 384, bank) == SUCCESS)
                expected[channel] = Site{shank, bank};
        }
        upload();

        for (int index = 0; index < asicCount(); ++index) {
            const auto connections = asic(index).connections();
            for (int local = 0; local < 384; ++local) {
                const auto& wanted = expected[384 * index + local];
                const auto& sites = connections[local];
                // Some selections of bank 3 succeed although the channel has no electrode there,
                // so an empty channel is accepted for that bank as well as for a refusal.
                if (sites.empty()) {
                    ASSERT_TRUE(!wanted || wanted->electrode == 3) << "channel " << local;
                } else {
                    ASSERT_EQ(sites.size(), 1U) << "channel " << local;
                    // Dividing by 384 turns the electrode into its bank, the form that `expected`
                    // holds. An empty `wanted` compares unequal, so an unasked connection fails
                    // too.
                    ASSERT_EQ((Site{sites[0].shank, sites[0].electrode / 384}), wanted);
                }
            }
        }
    }
}

// References repeat after 5 channels and standby after 7. As the two share no factor, each pairing
// of them turns up within 35 channels.
TEST_P(Gen2Configuration, ReferencesAndStandbyReachTheirChannels)
{
    const std::array<std::pair<channelreference_t, Reference>, 5> choices{{
        {REF_EXT, Reference::external},
        {REF_TIP, Reference::tip},
        {REF_NONE, Reference::none},
        {model.internalReference, Reference::internal},
        {REF_TIP, Reference::tip},
    }};
    start();
    for (int channel = 0; channel < model.channels; ++channel) {
        // A 2C channel accepts the shank of its own ASIC, which channel / 384 gives; with one ASIC
        // the result is shank 0.
        ASSERT_EQ(setReference(slot, 1, 1, channel, channel / 384, choices[channel % 5].first, 0),
                  SUCCESS);
        ASSERT_EQ(setStdb(slot, 1, 1, channel, channel % 7 == 0), SUCCESS);
    }
    upload();

    for (int channel = 0; channel < model.channels; ++channel) {
        const sim::Gen2Asic& owner = asic(channel / 384);
        ASSERT_EQ(owner.reference(channel % 384), choices[channel % 5].second) << channel;
        ASSERT_EQ(owner.standby(channel % 384), channel % 7 == 0) << channel;
        ASSERT_TRUE(owner.tipConnected(0) && owner.externalReferenceConnected(0));
    }
}

TEST_P(Gen2Configuration, OnlyACheckedUploadNoticesABrokenChain)
{
    start();
    // The break is in the last ASIC, so a check that covered the first one alone would miss it on
    // a 2C probe. Base 3 in that probe's message is this ASIC.
    asic(asicCount() - 1).brokenChain = 6;

    EXPECT_EQ(writeProbeConfiguration(slot, 1, 1, false), SUCCESS);
    EXPECT_EQ(writeProbeConfiguration(slot, 1, 1, true), ERROR_SR_CHAIN);

    EXPECT_EQ(
        log.lastError(),
        model.internalReference == REF_INT
            ? "kr2m_probe::writeSRChain: SRChain 6 readback failed (status SR_OUT not set)"
        : asicCount() == 1
            ? "kr2m_2b_probe::writeSRChain: SRChain 6 read-back failed (status SR_OUT not set)"
            : "kr2m_2c_probe::writeSRChain: SRChain 6 read-back failed (status SR_OUT not "
              "set; base 3)");
}

TEST_P(Gen2Configuration, ModesReachEveryAsic)
{
    start();
    const auto expectEverywhere = [&](std::uint8_t reg, int value) {
        for (int index = 0; index < asicCount(); ++index)
            EXPECT_EQ(asic(index).peek(reg), value);
    };

    // One element has to spell out std::pair, because the type of the list is deduced from it and
    // the inner braces alone give none.
    for (const auto& [mode, value] : {std::pair{OPMODE_DIGITAL_TEST, 0x50},
                                      {OPMODE_RECORDING, 0x40},
                                      {OPMODE_CALIBRATION, 0x60}}) {
        EXPECT_EQ(setOPMODE(slot, 1, 1, mode), SUCCESS);
        expectEverywhere(kOpMode, value);
    }
    EXPECT_EQ(setOPMODE(slot, 1, 1, probe_opmode_t{3}), PARAMETER_INVALID);
    expectEverywhere(kOpMode, 0x60);

    // The bit 0x10 shares its register with the input mode, so setCALMODE has to keep it: with one
    // ASIC, TESTINPUT_PIX_CAL gives 0x80 | 0x10 = 0x90. A 2C probe does not support the test
    // signal, and the bit stays 0.
    const int oscillator = asicCount() == 1 ? 0x10 : 0;
    EXPECT_EQ(setTestSignal(slot, 1, 1, true), oscillator ? SUCCESS : NOTSUPPORTED);
    for (const auto& [mode, value] : {std::pair{TESTINPUT_PIX_CAL, 0x80},
                                      {TESTINPUT_CH_CAL, 0x40},
                                      {TESTINPUT_NONE, 0},
                                      {TESTINPUT_BIT5, 0x20}}) {
        EXPECT_EQ(setCALMODE(slot, 1, 1, mode), SUCCESS);
        expectEverywhere(kCalMode, value | oscillator);
    }
    EXPECT_EQ(setCALMODE(slot, 1, 1, testinputmode_t{-1}), PARAMETER_INVALID);
    expectEverywhere(kCalMode, 0x20 | oscillator);

    EXPECT_EQ(closeProbe(slot, 1, 1), SUCCESS);
    expectEverywhere(kOpMode, 0x80);
}

struct Refusal
{
    Gen2Model model;
    int channel;
    int shank;
    int choice; ///< a mask of banks, or a reference
    KR_ErrorCode result;
    const char* line;
    int internalBank = 0;
};

class Gen2Refusal : public Gen2Rig, public WithParamInterface<Gen2Model>
{
protected:
    template <typename Call>
    void expectRefused(std::span<const Refusal> rows, Call call)
    {
        attach(GetParam());
        start();
        const auto before = asic().connections();

        for (const Refusal& row : rows) {
            if (row.model.type != GetParam().type)
                continue;
            EXPECT_EQ(call(row), row.result) << row.line;
            // Comparing the end of the message lets a row give just the part that matters to it.
            EXPECT_THAT(log.lastError(), EndsWith(row.line));
        }

        // A refused call might still have altered the stored configuration without sending it.
        // This upload would bring such a change to the ASIC, where the comparisons below can find
        // it.
        upload();
        EXPECT_EQ(asic().connections(), before);
        EXPECT_EQ(asic().reference(5), Reference::none);
    }
};

INSTANTIATE_TEST_SUITE_P(Of, Gen2Refusal, Values(kKr2mMs, kKr2mSs, k2bMs, k2bSs, k2c),
                         PrintToStringParamName());

// Here `choice` has one bit for a bank, from 1 for A to 8 for D and 16 for E: 3 is A and B, 17 is
// A and E. For 10, B and D, the message names D alone, as B would do for channel 200. On a 2C
// probe, channel 400 belongs to shank 1 and is refused on shank 0.
TEST_P(Gen2Refusal, ABadElectrodeChangesNothing)
{
    // clang-format off
    static constexpr Refusal kRows[]{
        {kKr2mMs, 384, 0, 1, WRONG_CHANNEL, "kr2m_probe::validate: invalid channel: 384. index out of bound."},
        {kKr2mMs, 5, -1, 1, WRONG_SHANK, "kr2m_probe_ms::BindElectrode: invalid shankindex -1"},
        {kKr2mMs, 5, 4, 1, WRONG_SHANK, "invalid shankindex 4"},
        {kKr2mMs, 5, 0, 16, WRONG_BANK, "(E). MS probe only supports single connection on bank A/B/C/D."},
        {kKr2mMs, 5, 0, 3, WRONG_BANK, "Invalid bank selection (A/B): MS probe can only connect to single bank!"},
        {kKr2mSs, -1, 0, 1, WRONG_CHANNEL, "index out of bound."},
        {kKr2mSs, 5, 1, 2, WRONG_SHANK, "kr2m_probe_ss::BindElectrode: invalid shankindex 1"},
        {k2bMs, 384, 0, 1, WRONG_CHANNEL, "kr2m_2b_probe::validate_channel: Invalid channel: 384 (index out of bound)"},
        {k2bMs, 5, 4, 1, WRONG_SHANK, "Invalid shank index: 4"},
        {k2bMs, 5, 0, 17, WRONG_BANK, "(A/E). Probe only supports connections on bank A/B/C/D."},
        {k2bMs, 5, 0, 6, WRONG_BANK, "can only connect to single bank!"},
        {k2bMs, 50, 0, 8, WRONG_BANK, "kr2m_2b_probe_ms::BindElectrode: Invalid electrode bank (D) for channel 50"},
        {k2bSs, 5, 1, 2, WRONG_SHANK, "Invalid shank index: 1"},
        {k2bSs, 5, 0, 16, WRONG_BANK, "connections on bank A/B/C/D."},
        {k2bSs, 200, 0, 10, WRONG_BANK, "Invalid electrode bank (D) for channel 200"},
        {k2c, 1536, 4, 1, WRONG_CHANNEL, "kr2m_2c_probe::validate_channel: Invalid channel: 1536 (index out of bound)"},
        {k2c, 400, 0, 4, WRONG_SHANK, "Invalid shank index: 0"},
        {k2c, 5, 0, 16, WRONG_BANK, "connections on bank A/B/C/D."},
        {k2c, 5, 0, 6, WRONG_BANK, "each channel can only connect to single bank at a time!"},
        {k2c, 512, 1, 8, WRONG_BANK, "Invalid electrode bank (D) for channel 512"},
    };
    // clang-format on
    expectRefused(kRows, [](const Refusal& row) {
        return selectElectrodeMask(slot, 1, 1, row.channel, row.shank,
                                   static_cast<electrodebanks_t>(row.choice));
    });
}

// Here `choice` is the value of a reference, and `internalBank` is an index, not a mask: 4 stands
// for bank E, which the test above writes as 16. Value 2 passes as a reference on kKr2mSs, which
// then refuses the bank, while 2B and 2C probes refuse the value itself.
TEST_P(Gen2Refusal, ABadReferenceChangesNothing)
{
    // clang-format off
    static constexpr Refusal kRows[]{
        {kKr2mMs, 5, 0, 3, WRONG_REF, "invalid channel reference value: 3"},
        {kKr2mMs, 5, 4, 1, WRONG_SHANK, "kr2m_probe_ms::SetReference: invalid shankindex 4"},
        {kKr2mMs, 5, -1, 1, WRONG_SHANK, "invalid shankindex -1"},
        {kKr2mSs, 384, 0, 0, WRONG_CHANNEL, "index out of bound."},
        {kKr2mSs, 5, 0, 2, WRONG_INTREF, "(E). Probe only supports single connection from bank A/B/C/D.", 4},
        {k2bMs, 5, 0, 2, WRONG_REF, "kr2m_2b_probe::validate_reference: invalid channel reference. value= 2"},
        {k2bMs, 5, 4, 1, WRONG_SHANK, "Invalid shank index: 4"},
        {k2bSs, 5, 1, 1, WRONG_SHANK, "Invalid shank: 1; probe only supports 1 shank"},
        {k2c, 5, 0, 2, WRONG_REF, "kr2m_2c_probe::validate_reference: invalid channel reference. value= 2"},
        {k2c, 5, 1, 0, WRONG_SHANK, "Shank index 1 is invalid for channel 5"},
        {k2c, -1, 0, 0, WRONG_CHANNEL, "(index out of bound)"},
    };
    // clang-format on
    expectRefused(kRows, [](const Refusal& row) {
        return setReference(slot, 1, 1, row.channel, row.shank,
                            static_cast<channelreference_t>(row.choice), row.internalBank);
    });
}

using Gen2Chains = Gen2Rig;

TEST_F(Gen2Chains, FourShanksSwitchTheirOwnReferences)
{
    attach(kKr2mMs);
    start();
    ASSERT_EQ(selectElectrode(slot, 1, 1, 0, /*shank*/ 1, /*bank*/ 0), SUCCESS);
    ASSERT_EQ(setReference(slot, 1, 1, 0, /*shank, which is not followed*/ 2, REF_EXT, 0), SUCCESS);
    ASSERT_EQ(setReference(slot, 1, 1, 1, /*shank*/ 3, REF_TIP, 0), SUCCESS);
    ASSERT_EQ(selectElectrode(slot, 1, 1, 2, /*shank*/ 2, /*bank*/ 1), SUCCESS);
    ASSERT_EQ(setReference(slot, 1, 1, 2, 2, REF_INT, 0), SUCCESS);
    upload();

    EXPECT_THAT(asic().connectedElectrodes(1), ElementsAre(288));
    // One electrode is that of channel 2 and the other comes with its internal reference. Both lie
    // between 384 and 767, the bank of the channel, although the call passed 0 as the internal
    // bank.
    EXPECT_THAT(asic().connectedElectrodes(2), ElementsAre(482, 559));
    for (int shank = 0; shank < 4; ++shank) {
        EXPECT_EQ(asic().externalReferenceConnected(shank), shank == 1);
        EXPECT_EQ(asic().tipConnected(shank), shank == 3);
    }
}

TEST_F(Gen2Chains, OneShankTakesSeveralBanksAndTheLastInternalReference)
{
    attach(kKr2mSs);
    start();
    for (int channel = 0; channel < 384; ++channel)
        ASSERT_EQ(selectElectrode(slot, 1, 1, channel, 0, 255), SUCCESS);
    ASSERT_EQ(selectElectrodeMask(slot, 1, 1, 1, 0, electrodebanks_t{0xFFFF'FFFF}), SUCCESS);
    ASSERT_EQ(setReference(slot, 1, 1, 8, 0, REF_INT, /*internalBank*/ 1), SUCCESS);
    // This call asks for the tip, yet its internal bank 2 replaces the bank 1 of the call before.
    // Shank 77 is accepted, as this probe does not look at the shank here.
    ASSERT_EQ(setReference(slot, 1, 1, 9, /*shank*/ 77, REF_TIP, /*internalBank*/ 2), SUCCESS);
    upload();

    // The mask gives channel 1 an electrode in each of the four banks: 1, 393, 785 and 1177. 887
    // is the internal reference, in bank 887 / 384 = 2.
    EXPECT_THAT(asic().connectedElectrodes(0), ElementsAre(1, 393, 785, 887, 1177));
    EXPECT_TRUE(asic().tipConnected(0));
}

TEST_F(Gen2Chains, AKr2mChainGoesTwiceByteByByte)
{
    attach(kKr2mSs);
    start();
    const auto& frames = port(1).channel().recordFrames();

    ASSERT_EQ(writeProbeConfiguration(slot, 1, 1, false), SUCCESS);

    // Three chains of 96, 96 and 161 bytes, with two more frames for each, make 359 frames. They
    // are sent twice even without a check, which gives 718.
    EXPECT_EQ(frames.size(), 2U * (2 + 96 + 2 + 96 + 2 + 161));
    EXPECT_THAT(frames, Each(Field(&sim::Frame::data, SizeIs(1))));
}

/// The chains of a 2B or 2C probe, as its ASICs receive them.
struct BlockUpload
{
    Gen2Model model;
    std::vector<std::uint8_t> asics;
    /// Of each ASIC, in the order of upload, with their lengths in bytes.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> chains;

    // PrintToStringParamName makes the test's name from this output, so it has to be the model's
    // name alone; a dump of the lists would not be valid in a name.
    friend void PrintTo(const BlockUpload& row, std::ostream* stream)
    {
        PrintTo(row.model, stream);
    }
};

class Gen2Blocks : public Gen2Rig, public WithParamInterface<BlockUpload>
{};

/// Device, register, how many bytes went either way, and the byte written if there was one only.
using Transfer = std::tuple<int, int, std::size_t, int>;

TEST_P(Gen2Blocks, EachPassSendsAChainAsOneBlock)
{
    constexpr std::uint8_t kLength1 = 29;
    constexpr std::uint8_t kLength2 = 28;
    constexpr std::uint8_t kStatus = 9;
    const BlockUpload& row = GetParam();
    attach(row.model);
    start();

    // Unchecked, a chain takes three transfers; checked, it is sent twice and followed by one read
    // of the status, which makes seven. For the four ASICs of a 2C probe with three chains apiece
    // that is 36 and 84 transfers.
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "checked" : "unchecked");
        const auto& frames = port(1).channel().recordFrames();
        ASSERT_EQ(writeProbeConfiguration(slot, 1, 1, check), SUCCESS);

        std::vector<Transfer> seen;
        for (const sim::Frame& frame : frames) {
            // Frames to other devices are left out. The last field is -1 for blocks and for reads,
            // so the contents of a chain are not compared, just its length.
            if (std::ranges::find(row.asics, frame.device) != row.asics.end())
                seen.emplace_back(frame.device, frame.reg,
                                  frame.isRead() ? frame.readCount : frame.data.size(),
                                  frame.data.size() == 1 ? frame.data[0] : -1);
        }
        std::vector<Transfer> expected;
        for (const int asic : row.asics) {
            for (const auto& [reg, bytes] : row.chains) {
                for (int pass = 0; pass < (check ? 2 : 1); ++pass) {
                    expected.emplace_back(asic, kLength1, 1, bytes);
                    expected.emplace_back(asic, kLength2, 1, 0);
                    expected.emplace_back(asic, reg, bytes, -1);
                }
                if (check)
                    expected.emplace_back(asic, kStatus, 1, -1);
            }
        }
        EXPECT_EQ(seen, expected);
    }
}

const BlockUpload kBlockUploads[]{
    {k2bMs, {0x20}, {{23, 96}, {22, 96}, {27, 161}, {26, 161}, {25, 161}, {24, 161}}},
    {k2bSs, {0x20}, {{23, 96}, {22, 96}, {27, 161}}},
    {k2c, {0x20, 0x60, 0xA0, 0xE0}, {{23, 96}, {22, 96}, {27, 161}}},
};
INSTANTIATE_TEST_SUITE_P(Of, Gen2Blocks, ValuesIn(kBlockUploads), PrintToStringParamName());

TEST_F(Gen2Chains, A2cProbeOpensItselfForAnUpload)
{
    attach(k2c);
    ASSERT_EQ(selectElectrode(slot, 1, 1, 400, /*shank*/ 1, /*bank*/ 2), SUCCESS);

    upload();

    // Channel 400 is channel 16 of ASIC 1, and bank 2 puts it on electrode 768 + 16 = 784. The
    // ASIC counts its own shanks, hence shank 0. ASIC 2 shows that channels nobody selected still
    // go out on bank A.
    EXPECT_THAT(asic(1).connections()[16], ElementsAre(Site{0, 784}));
    EXPECT_THAT(asic(2).connections()[16], ElementsAre(Site{0, 16}));
}

} // namespace
} // namespace Karvelonite::test

/*
 * Starts a probe with a single ASIC and turns the chosen electrodes and references into switch
 * settings for two models, one with four shanks and one with a single shank. bringUp() pulses the
 * reset line and then, through a few helpers, starts the recording logic. BindElectrode() and
 * SetReference() check their arguments before they store them, and CommitConfiguration() passes on
 * the wiring of its model for the upload. The two connectInternalReference() overrides add the
 * electrodes that serve as internal reference to the chain images.
 */
#include "probe/gen2/kr2mprobe.h"

#include "core/wait.h"
#include "device/flex.h"
#include "probe/gen2/bankrules.h"

#include <algorithm>

namespace Karvelonite {

using namespace gen2;

namespace {

constexpr std::uint8_t kAsicAddress = 0xE0;

constexpr Gen2Family kKr2m{
    .className = "kr2m_probe",
    .decoder = PSBDecoderType::Kr2m,
    .asicCount = 1,
    .chainPort = kKr2mChainPort,
    .wording = {.channelCheck = "validate",
                .channel = {"invalid channel: ", ". index out of bound."},
                .opMode = {"invalid parameter mode: ", "."},
                .calMode = {"invalid parameter mode: ", "."},
                .chainFailure = "readback failed"},
};

constexpr Origin kOnOpen{"kr2m_probe::OnOpen"};

} // namespace

kr2m_probe::kr2m_probe(flex& parent)
    : gen2probe(parent, i2cbusdevice{parent.GetI2CBus(), kAsicAddress}, kKr2m)
{}

void kr2m_probe::bringUp()
{
    selectDecoder();
    createQueues();
    resetGains();
    pulseResetLine(20ms, 60ms);
    if (!IsEmulated())
        startAsic();
    bindSource(SOURCE_AP);
}

void kr2m_probe::startAsic()
{
    constexpr std::uint32_t kReleasedBit = bit(6);
    constexpr std::uint8_t kRecordingTestConfig = 0x08;

    // Bit 6 is one of the two active-low resets. A register that reads 0xC0 is written as 0x80 and
    // then as 0xC0, which takes the logic through a reset and leaves the other bits as they were
    // read.
    const std::uint8_t recMode = device().read(REC_MODE);
    switchClock(withBits(recMode, kReleasedBit, false));
    switchClock(withBits(recMode, kReleasedBit, true));
    enterRecordingMode();
    device().write(TEST_CONFIG_1, kRecordingTestConfig);
    pulseResetLine(10ms, 60ms);
}

/// The link may lose the acknowledge of a write that stops or starts the ASIC, so only the
/// repetition tells whether the value arrived.
void kr2m_probe::switchClock(std::uint8_t recMode)
{
    // A failure here is swallowed because the second write is the one that counts; an error in
    // that one reaches the caller.
    tolerate([&] { device().write(REC_MODE, recMode); });
    sleep_ms(10ms);
    device().write(REC_MODE, recMode);
}

void kr2m_probe::enterRecordingMode()
{
    constexpr int kMostAttempts = 10;

    kOnOpen.trace("Probe mmap[OP_MODE] set (OPMODE_REC)");
    // Attempts 1 to 9 swallow their errors. The tenth, after the loop, runs unguarded, so a
    // lasting failure ends bringUp() with its own exception.
    for (int attempt = 1; attempt < kMostAttempts; ++attempt) {
        if (tolerate([this] { setOpMode(OPMODE_RECORDING); }))
            return;
        kOnOpen.warning("Probe mmap[OP_MODE] failed, retry.");
    }
    setOpMode(OPMODE_RECORDING);
}

void kr2m_probe::logChainStatus(const Origin& origin, int, std::uint8_t status) const
{
    origin.trace("SR upload readcheck status: ", hex0x(status), ".");
}

void kr2m_probe::SetGain(int, int, int)
{
    fail(NOTSUPPORTED, "Operation not supported by probe");
}

GainCodes kr2m_probe::GetGain(int)
{
    fail(NOTSUPPORTED, "Operation not supported by probe");
}

void kr2m_probe::checkReference(const Origin& caller, int channel, channelreference_t type,
                                std::uint32_t internalBanks) const
{
    validate_channel(channel);
    validatereference(type);
    // The mask is compared as a number, so an empty one passes too.
    if (internalBanks > kAllBanks)
        caller.fail(WRONG_INTREF, "invalid internal reference bank selection (",
                    FormatBankMask(internalBanks),
                    "). Probe only supports single connection from bank A/B/C/D.");
}

void kr2m_probe_ms::BindElectrode(int channel, ElectrodeSelection electrode)
{
    validate_channel(channel);
    if (!isShank(electrode.shank))
        fail(WRONG_SHANK, "invalid shankindex ", electrode.shank);
    if (electrode.banks > kAllBanks)
        fail(WRONG_BANK, "invalid bank selection (", FormatBankMask(electrode.banks),
             "). MS probe only supports single connection on bank A/B/C/D.");
    requireSingleBank(here(), electrode.banks);
    storeElectrode(channel, electrode);
}

void kr2m_probe_ms::SetReference(int channel, ReferenceSelection reference,
                                 std::uint32_t internalBanks)
{
    // The internal banks are checked but not kept: on this model the internal reference follows
    // the bank of the channel itself, as connectInternalReference() works it out.
    checkReference(here(), channel, reference.type, internalBanks);
    if (!isShank(reference.shank))
        fail(WRONG_SHANK, "invalid shankindex ", reference.shank);
    storeReference(channel, reference);
}

void kr2m_probe_ms::CommitConfiguration(bool readCheck)
{
    uploadConfiguration(kFourShanks, readCheck);
}

/// The reference electrode is that of channel 127, in the shank and bank of the channel it serves.
void kr2m_probe_ms::connectInternalReference(Chains& chains) const
{
    constexpr int kLendingChannel = 127;
    for (const ChannelConfig& config : channels()) {
        if (config.reference != REF_INT || config.banks == BANK_NONE)
            continue;
        // A mask of 0x4 gives bank 2. Channels without a bank have been skipped above, since
        // std::countr_zero gives 32 for an empty mask.
        const int bank = std::countr_zero(config.banks);
        if (const auto electrode = ElectrodeTable4S(config.shank, kLendingChannel, bank))
            chains.shanks[config.shank].connectElectrode(*electrode);
    }
}

void kr2m_probe_ss::BindElectrode(int channel, ElectrodeSelection electrode)
{
    validate_channel(channel);
    if (electrode.shank != 0)
        fail(WRONG_SHANK, "invalid shankindex ", electrode.shank);
    storeElectrode(channel, electrode);
}

void kr2m_probe_ss::SetReference(int channel, ReferenceSelection reference,
                                 std::uint32_t internalBanks)
{
    checkReference(here(), channel, reference.type, internalBanks);
    // Stored only after the checks, so a refused call leaves the earlier mask in place.
    m_internalBanks = internalBanks;
    storeReference(channel, reference);
}

void kr2m_probe_ss::CommitConfiguration(bool readCheck)
{
    uploadConfiguration(kOneShank, readCheck);
}

void kr2m_probe_ss::connectInternalReference(Chains& chains) const
{
    static constexpr std::array<int, kBanks> InternalReferenceElectrodes{127, 507, 887, 1251};
    // Unless some channel uses the internal reference, the stored mask has no effect.
    if (std::ranges::count(channels(), REF_INT, &ChannelConfig::reference) == 0)
        return;
    // A mask of 0x5 connects electrodes 127 and 887, whose switches are bits 642 - 63 = 579 and
    // 642 - 443 = 199 of the only shank chain.
    for (int bank = 0; bank < kBanks; ++bank)
        if (m_internalBanks & bit(bank))
            chains.shanks.front().connectElectrode(InternalReferenceElectrodes[bank]);
}

} // namespace Karvelonite

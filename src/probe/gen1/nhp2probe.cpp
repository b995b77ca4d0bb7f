/*
 * Serves the probes with long shanks, which differ here only in their number of electrodes.
 * Binding checks the channel, the reference and the banks in turn, and changes the image of the
 * shank chain last.
 */
#include "probe/gen1/nhp2probe.h"

namespace Karvelonite {
namespace {

constexpr Gen1Model modelWith(int electrodeCount)
{
    return {
        .className = "nhp2_probe",
        .electrodeCount = electrodeCount,
        .wiring = ShankWiring::banks,
        .flushesShankChain = true,
        .channelCheck = {"nhp2_probe", "validate"},
        .gainRowRefusal = {.origin = {"KR1ShankConfig", "SetGainCorrection"}},
        .referenceReport =
            ReferenceReport{.function = "CommitConfiguration", .switchStateOnOwnLine = false},
    };
}

} // namespace

nhp2_probe::nhp2_probe(flex& parent, int electrodeCount)
    : gen1probe(parent, modelWith(electrodeCount))
{}

void nhp2_probe::BindElectrode(int channel, ElectrodeSelection electrode)
{
    validate_and_remap_channel_index(channel);
    if (channel == ShankChain::kReferenceChannel) {
        // The exception carries the error code alone, so the text has to be logged before it is
        // thrown.
        here().warning("invalid channel: ", channel,
                       ". selection of reference electrode not allowed");
        throw kr_exception{WRONG_CHANNEL};
    }
    if (electrode.banks > shank().banks())
        fail(WRONG_BANK, "invalid electrode bank: ", FormatBankMask(electrode.banks),
             ". Only bank A-G are allowed.");
    // The last bank is half a bank. With 2496 electrodes, banks() is 0x7F and wholeBanks() is
    // 0x3F: channel 191 may use bit 6, for electrode 2495, but channel 192 may not.
    if (!shank().offers(channel, electrode.banks))
        fail(WRONG_BANK, "invalid electrode bank: ", FormatBankMask(electrode.banks),
             " for channel ", channel, ". Only bank ", FormatBankMask(shank().wholeBanks()),
             " are valid in channel range 192..383.");
    shank().connect(channel, electrode.banks);
}

} // namespace Karvelonite

/*
 * Sets up the 960-electrode probe through a constant model handed to gen1probe, and guards the
 * choice of electrodes on its shank. A selection passes every check before the image of the shank
 * chain changes, so a refused one leaves the earlier connection in place. Binding writes nothing
 * to the ASIC.
 */
#include "probe/gen1/kr1probe.h"

namespace Karvelonite {
namespace {

constexpr Gen1Model kModel{
    .className = "kr1_probe",
    .electrodeCount = 960,
    .wiring = ShankWiring::banks,
    .stepsSupply = true,
    .channelCheck = Origin{"validatechannel"},
    .checksChannelFirst = true,
    .checksReferenceShank = true,
    .gainRowRefusal = {.origin = {"kr1_probe", "readGainCalibration"}},
    .referenceReport = ReferenceReport{.function = "updateconfigurationbits"},
    .busTestPackets = 8,
};

} // namespace

kr1_probe::kr1_probe(flex& parent) : gen1probe(parent, kModel) {}

void kr1_probe::BindElectrode(int channel, ElectrodeSelection electrode)
{
    validate_and_remap_channel_index(channel);
    checkSingleShank(electrode.shank, here());
    if (channel == ShankChain::kReferenceChannel)
        fail(WRONG_CHANNEL, "invalid channel: ", channel,
             ". selection of reference electrode 191/575/959 not allowed");
    if (electrode.banks > shank().banks())
        fail(WRONG_BANK, "invalid electrode bank selection ", FormatBankMask(electrode.banks),
             ". Only bank A/B/C are valid.");
    // Bank C ends at electrode 959: channel 191 has electrodes 191, 575 and 959, but channel 192
    // just 192 and 576. A mask of 0 passes, and connect() then opens the channel's switches.
    if (!shank().offers(channel, electrode.banks))
        fail(WRONG_BANK, "invalid electrode bank selection ", FormatBankMask(electrode.banks),
             " for channel ", channel, ". Only bankA/B are valid in channel range 192..383.");
    shank().connect(channel, electrode.banks);
}

void kr1_probe::shutDown()
{
    // A probe that has been unplugged must close all the same.
    tolerate([&] { device().write(gen1::OP_MODE, gen1::OPMODE_POWER_DOWN); });
}

} // namespace Karvelonite

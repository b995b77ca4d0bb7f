/*
 * Brings up a probe whose resets, operating mode and headstage signals are set as it starts. The
 * LED is lit as the last step of start(), and shutDown() turns it off again.
 */
#include "probe/gen1/uhd3probe.h"

#include "bus/gmslchannel.h"
#include "device/headstage.h"

namespace Karvelonite {

using namespace gen1;

namespace {

constexpr Origin kChannelCheck{"uhd3_probe", "validate_channel"};

constexpr Gen1Model kModel{
    .className = "uhd3_probe",
    .hasInternalReference = false,
    .keepsGainFileAtOpen = true,
    .initializesADCs = false,
    .channelCheck = kChannelCheck,
    .referenceCheck = {"uhd3_probe", "validate_reference"},
    .gainRowRefusal = {kChannelCheck, WRONG_CHANNEL, "invalid channel: ", ". index out of bound.",
                       "Channel"},
    .warnsOfUnknownSource = true,
    .TEST_REG = SR_LENGTH2,
    .busTestPackets = 8,
};

} // namespace

uhd3_probe::uhd3_probe(flex& parent) : gen1probe(parent, kModel) {}

void uhd3_probe::start()
{
    bindBothBands();
    // An emulated probe gets its bands bound, but must not go on to the register writes, which
    // need hardware.
    if (IsEmulated())
        return;
    detectProbe("No probe", "Probe");
    // Clearing the register first puts the ASIC into reset, so that the next write releases it
    // from a known state.
    device().write(REC_MODE, 0);
    // While the ASIC leaves reset, a write may go unacknowledged.
    tolerateLostAcknowledge([&] { device().write(REC_MODE, kRecordingRuns); });
    device().write(OP_MODE, OPMODE_REC);
    GetHeadstage().setREC_NRESET(true);
    GetHeadstage().switchLED(true);
}

void uhd3_probe::releaseResets()
{
    const std::uint8_t mode = device().read(REC_MODE);
    // The bits already set are kept: 0xC0 becomes 0xD0.
    tolerateLostAcknowledge([&] { device().write(REC_MODE, mode | kFirstRelease); });
}

void uhd3_probe::shutDown()
{
    GetHeadstage().switchLED(false);
}

} // namespace Karvelonite

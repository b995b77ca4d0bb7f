/*
 * Brings up a probe with a single ASIC and checks electrode and reference choices for its
 * four-shank and one-shank forms. Opening sets up the queues and gains, starts the ASIC unless the
 * port is emulated, pulses the reset line and binds the AP source. The two forms differ in
 * electrode table, shank limits and wiring; both store accepted choices in memory until
 * CommitConfiguration() uploads them.
 */
#include "probe/gen2/kr2m2bprobe.h"

#include "core/wait.h"
#include "device/bscport.h"
#include "device/flex.h"
#include "probe/gen2/bankrules.h"

namespace Karvelonite {

using namespace gen2;

namespace {

constexpr std::uint8_t kAsicAddress = 0x20;

constexpr Gen2Family kKr2m2b{
    .className = "kr2m_2b_probe",
    .decoder = PSBDecoderType::KRM2b,
    .asicCount = 1,
    .chainPort = kBaseChainPort,
    .wording = {},
};

} // namespace

kr2m_2b_probe::kr2m_2b_probe(flex& parent)
    : gen2probe(parent, i2cbusdevice{parent.GetI2CBus(), kAsicAddress}, kKr2m2b)
{}

void kr2m_2b_probe::bringUp()
{
    selectDecoder();
    createQueues();
    resetGains();
    // Only the I2C and voltage steps are skipped under emulation; queues, gains and source are set
    // up either way.
    if (!IsEmulated())
        startAsic();
    Origin{"kr2m_2b_probe::OnOpen"}.trace("Toggle REC_NRESET");
    pulseResetLine(20ms, 0ms);
    bindSource(SOURCE_AP);
}

// The ASIC is configured and restarted at the startup voltage, then given 60 ms before the supply
// changes to its streaming level.
void kr2m_2b_probe::startAsic()
{
    GetPort().SetStartupVoltage(GetHeadstage());
    setOpMode(OPMODE_RECORDING);
    restartBases();
    sleep_ms(60ms);
    GetPort().SetStreamingVoltage(GetHeadstage());
}

// Reads the registers back in the order in which writeSyncPattern() fills them, one byte at a
// time.
SyncPattern kr2m_2b_probe::getSyncPattern()
{
    SyncPattern pattern{};
    std::uint8_t reg = kFirstSyncRegister;
    for (std::uint8_t& byte : pattern)
        device().read(reg++, bytesOf(byte));
    return pattern;
}

void kr2m_2b_probe::logChainStatus(const Origin& origin, int, std::uint8_t status) const
{
    origin.trace("SR upload read check status: ", hex0x(status));
}

// The checks come before the store, so a refused selection leaves the channel's previous one in
// place. An empty bank mask passes them and is stored as such.
void kr2m_2b_probe_ms::BindElectrode(int channel, ElectrodeSelection electrode)
{
    validate_channel(channel);
    if (!isShank(electrode.shank))
        fail(WRONG_SHANK, "Invalid shank index: ", electrode.shank);
    requireKnownBanks(here(), electrode.banks);
    requireSingleBank(here(), electrode.banks);
    requireElectrodes(here(), ElectrodeTable4S, channel, electrode);
    storeElectrode(channel, electrode);
}

// The bank argument is ignored; only the reference type and shank are stored.
void kr2m_2b_probe_ms::SetReference(int channel, ReferenceSelection reference, std::uint32_t)
{
    validate_channel(channel);
    validate_reference(reference.type);
    if (!isShank(reference.shank))
        fail(WRONG_SHANK, "Invalid shank index: ", reference.shank);
    storeReference(channel, reference);
}

void kr2m_2b_probe_ms::CommitConfiguration(bool readCheck)
{
    uploadConfiguration(kFourShanks, readCheck);
}

void kr2m_2b_probe_ss::BindElectrode(int channel, ElectrodeSelection electrode)
{
    validate_channel(channel);
    if (electrode.shank != 0)
        fail(WRONG_SHANK, "Invalid shank index: ", electrode.shank);
    requireKnownBanks(here(), electrode.banks);
    // Several banks may be combined, but each must reach an electrode: channel 200 is refused with
    // bank D, whose electrodes end at position 127.
    requireElectrodes(here(), ElectrodeTable1S, channel, electrode);
    storeElectrode(channel, electrode);
}

void kr2m_2b_probe_ss::SetReference(int channel, ReferenceSelection reference, std::uint32_t)
{
    validate_channel(channel);
    validate_reference(reference.type);
    if (reference.shank != 0)
        fail(WRONG_SHANK, "Invalid shank: ", reference.shank, "; probe only supports 1 shank");
    storeReference(channel, reference);
}

void kr2m_2b_probe_ss::CommitConfiguration(bool readCheck)
{
    uploadConfiguration(kOneShank, readCheck);
}

} // namespace Karvelonite

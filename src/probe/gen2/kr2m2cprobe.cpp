/*
 * Runs four ASICs, each with its own I2C address, shank and stream source, as one probe of 1536
 * channels. Opening creates a base object per address, and asic() hands these to the shared
 * register and chain code. The list of bases also shows whether the probe is open, so it is
 * emptied on closing and after a failed opening. Channel numbers fix the shank, and the checks on
 * electrodes and references rely on that.
 */
#include "probe/gen2/kr2m2cprobe.h"

#include "core/scopeexit.h"
#include "core/wait.h"
#include "device/bscport.h"
#include "device/flex.h"
#include "device/headstage.h"
#include "probe/gen2/bankrules.h"

#include <map>

namespace Karvelonite {

using namespace gen2;

namespace {

constexpr int kBaseCount = 4;
constexpr std::array<std::uint8_t, kBaseCount> kBaseAddresses{0x20, 0x60, 0xA0, 0xE0};

constexpr Gen2Family kKr2m2c{
    .className = "kr2m_2c_probe",
    .decoder = PSBDecoderType::KRM2c,
    .asicCount = kBaseCount,
    .chainPort = kBaseChainPort,
    .wording = {},
};

bool isBase(streamsource_t source)
{
    // The cast turns a negative source into a large number, so one comparison covers both ends of
    // the range.
    return static_cast<unsigned>(source) < kBaseCount;
}

int shankOf(int channel)
{
    // Channels 384 to 767 belong to shank 1; channel 1000 gives 2.
    return channel / kAsicChannels;
}

} // namespace

kr2m_2c_probe::kr2m_2c_probe(flex& parent) : gen2probe(parent, std::nullopt, kKr2m2c) {}

void kr2m_2c_probe::bringUp()
{
    // If a later step throws, a partly filled list must not remain, because asic() takes a
    // non-empty list for an open probe.
    const ScopeFailure undo{[this] { m_bases.clear(); }};
    for (const std::uint8_t address : kBaseAddresses)
        m_bases.push_back(std::make_unique<kr2m_2x_baseprobe>(getFlex(), address, GetPort().bus()));

    selectDecoder();
    GetHeadstage().setREC_NRESET(true);
    createQueues();
    // Each base gets its own source, numbered like its place in m_bases.
    for (int base = 0; base < kBaseCount; ++base)
        bindSource(static_cast<streamsource_t>(base));
    resetGains();
    GetPort().setSyncPattern(kDefaultSyncPattern);
    if (!IsEmulated())
        startBases();
}

void kr2m_2c_probe::startBases()
{
    GetPort().SetStartupVoltage(GetHeadstage());
    // Each of the four bases must answer before their registers are written; one that is missing
    // fails the whole opening.
    for (const auto& base : m_bases)
        if (!base->device().detect())
            Origin{"kr2m_2c_probe::OnOpen"}.fail(NO_PROBE, "no probe detected on I2C bus (port ",
                                                 GetPort().number(), ", dock ",
                                                 getFlex().dock() + 1, ").");
    restartBases();
    setOpMode(OPMODE_RECORDING);
    sleep_ms(60ms);
    GetPort().SetStreamingVoltage(GetHeadstage());
}

void kr2m_2c_probe::OnClose()
{
    // The bases are released when this scope ends, even by an exception, so they still exist while
    // the parent closes the stream.
    const ScopeExit release{[this] { m_bases.clear(); }};
    // Unlike the probes with one ASIC, this one reports a stream that would not stop.
    streamingprobe::OnClose(); // NOLINT(bugprone-parent-virtual-call)
}

void kr2m_2c_probe::shutDown()
{
    if (IsEmulated())
        return;
    // Each write is tolerated on its own, so a base that fails does not keep the others from being
    // powered down.
    for (const auto& base : m_bases)
        tolerate([&] { base->device().write(OP_MODE, opmode::kPowerDown); });
}

const i2cbusdevice& kr2m_2c_probe::asic(int index)
{
    // Register access on a closed probe opens it first. During bringUp() the list is already
    // filled, so the calls made there do not open it again.
    if (m_bases.empty())
        open();
    // An index outside the list throws std::out_of_range.
    return m_bases.at(index)->device();
}

void kr2m_2c_probe::announceReady()
{
    Origin{"kr2m_2c_probe::Initialize"}.info("Probe init successful");
}

void kr2m_2c_probe::logChainStatus(const Origin& origin, int number, std::uint8_t status) const
{
    origin.trace("SR ", number, " upload read check status: ", hex0x(status));
}

std::optional<std::uint8_t> kr2m_2c_probe::TryGetStreamSourceID(streamsource_t source)
{
    if (!isBase(source))
        return std::nullopt;
    // IDs are unique across ports, four to each: port index 2 with source 3 gives 11.
    return static_cast<std::uint8_t>(GetPort().index() * kBaseCount + static_cast<int>(source));
}

int kr2m_2c_probe::ReadPackets(streamsource_t source, PacketInfo* info, std::int16_t* samples,
                               int channels, int maxPackets)
{
    // Called only for its check, which refuses a bad source before the read; the index itself is
    // dropped.
    queueIndex(source, "ReadPackets");
    return gen2probe::ReadPackets(source, info, samples, channels, maxPackets);
}

std::optional<int> kr2m_2c_probe::queueIndex(streamsource_t source, const char* operation) const
{
    if (!isBase(source))
        Origin{kKr2m2c.className, operation}.fail(PARAMETER_INVALID, "Invalid source: ", source);
    return static_cast<int>(source);
}

void kr2m_2c_probe::BindElectrode(int channel, ElectrodeSelection electrode)
{
    validate_channel(channel);
    // A channel cannot leave its own shank: channel 500 accepts only shank 1.
    if (electrode.shank != shankOf(channel))
        fail(WRONG_SHANK, "Invalid shank index: ", electrode.shank);
    requireKnownBanks(here(), electrode.banks);
    if (popcount32(electrode.banks) > 1)
        fail(WRONG_BANK,
             "Invalid bank selection: each channel can only connect to single bank at a time!");
    requireElectrodes(here(), ElectrodeTable2C, channel, electrode);
    storeElectrode(channel, electrode);
}

void kr2m_2c_probe::SetReference(int channel, ReferenceSelection reference, std::uint32_t)
{
    validate_channel(channel);
    validate_reference(reference.type);
    // Only these two types are tied to the channel's shank. REF_NONE and REF_INT_ALT pass with
    // whatever shank is given.
    const bool isOnAShank = reference.type == REF_EXT || reference.type == REF_TIP;
    if (isOnAShank && reference.shank != shankOf(channel))
        fail(WRONG_SHANK, "Shank index ", reference.shank, " is invalid for channel ", channel);
    storeReference(channel, reference);
}

void kr2m_2c_probe::CommitConfiguration(bool readCheck)
{
    uploadConfiguration(kOwnShank, readCheck);
}

void kr2m_2c_probe::setCalMode(testinputmode_t mode)
{
    // Writes the whole register on the four bases instead of merging with its old value, so the
    // other CAL_MOD bits become 0.
    writeRegisterAllBases(CAL_MOD, testInputBits(mode));
}

void kr2m_2c_probe::setTestSignal(bool on)
{
    probe::setTestSignal(on); // NOLINT(bugprone-parent-virtual-call): the refusal
}

void kr2m_2c_probe::readGainCalibration(std::istream& rows, const CalibrationHeader&)
{
    // Factors are collected first and sent only when the file proves complete, so a refused file
    // changes no correction.
    std::map<int, double> factors;
    // A repeated channel overwrites its earlier factor and counts once.
    readGainRows(rows, [&](int channel, double factor) { factors[channel] = factor; });
    // The row reader has already refused channels out of range, so 1536 distinct entries mean that
    // no channel is missing.
    if (std::ssize(factors) != channelCount())
        fail(CSV_READ_ERROR,
             "Calibration file does not contain correction values for all channels");
    for (const auto& [channel, factor] : factors)
        sendCorrection(channel, CalibrationType::apGain, factor);
}

} // namespace Karvelonite

/*
 * Keeps a configuration entry for each channel and turns the entries into shift-register images
 * for one or more ASICs. Setters change only memory; a derived probe's commit passes its wiring to
 * uploadConfiguration(), which encodes 384 channels per ASIC and sends the chains one by one.
 * Register writes meant for the whole probe loop over asic(), which a derived probe can override
 * to reach several devices. Family differences such as wording, chain port and ASIC count come
 * from the Gen2Family given at construction.
 */
#include "probe/gen2/gen2probe.h"

#include "core/wait.h"
#include "device/bscport.h"
#include "device/headstage.h"

#include <algorithm>

namespace Karvelonite {

using namespace gen2;

namespace {

/// Each ASIC sends 384 channels of 12 bits at 30 kHz, from 24 converters.
ProbeStream streamOf(const Gen2Family& family)
{
    // A converter serves 384 / 24 = 16 channels, and 16 times 30,000 makes 480,000 conversions a
    // second.
    const auto sources = static_cast<std::uint32_t>(family.asicCount);
    return {{12, 24, 480'000, 16, sources}, family.decoder, family.asicCount};
}

} // namespace

gen2probe::gen2probe(flex& parent, std::optional<i2cbusdevice> device, const Gen2Family& family)
    : streamingprobe(parent, std::move(device), streamOf(family)),
      m_family(family),
      m_channels(static_cast<std::size_t>(family.asicCount) * kAsicChannels)
{}

// A failure while the stream is being closed is swallowed here, so closing can go on without a
// working connection.
void gen2probe::OnClose()
{
    tolerate([this] { streamingprobe::OnClose(); });
}

void gen2probe::shutDown()
{
    device().write(OP_MODE, opmode::kPowerDown);
}

void gen2probe::selectDecoder()
{
    GetPort().setPSBDecoder(m_family.decoder);
}

// Puts a neutral factor on each channel, so that a gain from an earlier calibration does not carry
// over.
void gen2probe::resetGains()
{
    for (int channel = 0; channel < channelCount(); ++channel)
        sendCorrection(channel, CalibrationType::apGain, 1.0);
}

// Holds the ASICs in reset for at least 10 ms, and writes the sync pattern only once they are
// released.
void gen2probe::restartBases()
{
    constexpr std::uint8_t kHeldInReset = 0x28;
    constexpr std::uint8_t kReleased = 0xC8;
    writeRegisterAllBases(REC_MODE, kHeldInReset);
    sleep_ms(10ms);
    writeRegisterAllBases(REC_MODE, kReleased);
    writeSyncPattern(kDefaultSyncPattern);
}

// The pattern's bytes go to consecutive registers, starting at kFirstSyncRegister.
void gen2probe::writeSyncPattern(const SyncPattern& pattern)
{
    std::uint8_t reg = kFirstSyncRegister;
    for (const std::uint8_t byte : pattern)
        writeRegisterAllBases(reg++, byte);
}

void gen2probe::writeRegisterAllBases(std::uint8_t reg, std::uint8_t value)
{
    for (int index = 0; index < m_family.asicCount; ++index)
        asic(index).write(reg, value);
}

void gen2probe::clearTestRegisters()
{
    writeRegisterAllBases(CAL_MOD, 0);
    for (const std::uint8_t reg : kTestRegisters)
        writeRegisterAllBases(reg, 0);
}

// Test modes are cleared and the defaults stored before recording is switched on and the chains
// are uploaded. The commit runs with its read check, so a chain that fails it ends the call before
// announceReady().
void gen2probe::Initialize()
{
    // An emulated probe has no registers to set up, and its stored channel settings stay as they
    // are.
    if (IsEmulated())
        return;

    clearTestRegisters();
    for (int channel = 0; channel < channelCount(); ++channel)
        resetChannel(channel);

    setOpMode(OPMODE_RECORDING);
    for (int index = 0; index < m_family.asicCount; ++index)
        asic(index).update(REC_MODE, recmode::kRunning, recmode::kRunning);
    CommitConfiguration(true);
    announceReady();
}

void gen2probe::resetChannel(int channel)
{
    // With one ASIC this is 0 throughout; with four, channel 400 falls on shank 1. Passing the
    // channel's own shank satisfies the shank checks of the derived probes.
    const int shank = channel / kAsicChannels;
    if (hasDefaultElectrode(channel))
        BindElectrode(channel, {shank, BANK_A});
    SetReference(channel, {REF_NONE, shank}, BANK_A);
    SetStdb(channel, false);
}

void gen2probe::announceReady()
{
    GetHeadstage().switchLED(false);
}

void gen2probe::setOpMode(probe_opmode_t mode)
{
    switch (mode) {
    case OPMODE_RECORDING: return writeRegisterAllBases(OP_MODE, opmode::kRecord);
    case OPMODE_CALIBRATION:
        return writeRegisterAllBases(OP_MODE, opmode::kRecord | opmode::kCalibrate);
    case OPMODE_DIGITAL_TEST:
        return writeRegisterAllBases(OP_MODE, opmode::kRecord | opmode::kDigitalTest);
    }
    // The switch has no default, so a value outside the enumeration ends up here and is refused
    // before a register is written.
    refuse(PARAMETER_INVALID, "setOpMode", m_family.wording.opMode, mode);
}

std::uint8_t gen2probe::testInputBits(testinputmode_t mode) const
{
    switch (mode) {
    case TESTINPUT_PIX_CAL: return calmod::PIX_CAL;
    case TESTINPUT_CH_CAL: return calmod::CH_CAL;
    case TESTINPUT_NONE: return 0;
    case TESTINPUT_BIT5: return calmod::kBit5Input;
    }
    refuse(PARAMETER_INVALID, "setCalMode", m_family.wording.calMode, mode);
}

void gen2probe::setCalMode(testinputmode_t mode)
{
    // The old test input is cleared before the new one is set, so that two inputs are not
    // combined. Bits outside kTestInput keep their value.
    const std::uint8_t kept = withBits(device().read(CAL_MOD), calmod::kTestInput, false);
    device().write(CAL_MOD, withBits(kept, testInputBits(mode), true));
}

void gen2probe::setTestSignal(bool on)
{
    device().update(CAL_MOD, calmod::OSC_STDB, on ? calmod::OSC_STDB : 0);
}

void gen2probe::validate_channel(int channel) const
{
    const Gen2Family::Wording& wording = m_family.wording;
    if (channel < 0 || channel >= channelCount())
        refuse(WRONG_CHANNEL, wording.channelCheck, wording.channel,
               static_cast<unsigned>(channel));
}

void gen2probe::validate_reference(channelreference_t type) const
{
    if (type != REF_EXT && type != REF_TIP && type != REF_INT_ALT && type != REF_NONE)
        refuse(WRONG_REF, "validate_reference", {"invalid channel reference. value= "}, type);
}

void gen2probe::storeElectrode(int channel, ElectrodeSelection electrode)
{
    m_channels[channel].shank = electrode.shank;
    m_channels[channel].banks = electrode.banks;
}

void gen2probe::storeReference(int channel, ReferenceSelection reference)
{
    m_channels[channel].reference = reference.type;
    m_channels[channel].referenceShank = reference.shank;
}

void gen2probe::SetStdb(int channel, bool standby)
{
    validate_channel(channel);
    m_channels[channel].standby = standby;
}

// Encodes and sends the stored configuration, ASIC by ASIC. A failed check stops the loop, and by
// then earlier chains have already been written.
void gen2probe::uploadConfiguration(const Wiring& wiring, bool readCheck)
{
    const ChainCheck check = readCheck ? ChainCheck::readBack : ChainCheck::none;
    for (int index = 0; index < m_family.asicCount; ++index) {
        // ASIC 1 takes entries 384 to 767 of the channel list.
        const auto own = channels().subspan(static_cast<std::size_t>(index) * kAsicChannels);
        Chains chains = encodeChains(own.first<kAsicChannels>(), wiring);
        // The internal reference is added to the encoded chains, so this must stay between
        // encoding and upload.
        connectInternalReference(chains);

        const auto upload = [&](int number, const SRChainBase& chain) {
            writeSRChain(index, m_family.chainPort.registerOf(number), chain, number, check);
        };
        upload(kEvenBaseChain, chains.even);
        upload(kOddBaseChain, chains.odd);
        for (int shank = 0; shank < wiring.shankCount; ++shank)
            upload(kFirstShankChain + shank, chains.shanks[shank]);
    }
}

void gen2probe::writeSRChain(int asicIndex, std::uint8_t reg, const SRChainBase& chain, int number,
                             ChainCheck check)
{
    const Origin origin{m_family.className, "writeSRChain"};
    const auto failWithStatus = [&](const char* state) {
        // The base is named only where there is more than one to tell apart.
        const std::string base =
            m_family.asicCount > 1 ? "; base " + std::to_string(asicIndex) : "";
        origin.fail(ERROR_SR_CHAIN, "SRChain ", number, " ", m_family.wording.chainFailure,
                    " (status SR_OUT ", state, base, ")");
    };

    // I2C sends the highest bit of a byte first, and the chain wants the lowest.
    std::vector<std::uint8_t> image(chain.data().size());
    std::ranges::transform(chain.data(), image.begin(), reverse_bits8);

    const i2cbusdevice& target = asic(asicIndex);
    // How many times an image must be sent before it counts as loaded depends on the port.
    for (int pass = 0; pass < m_family.chainPort.passes; ++pass)
        shiftIn(target, reg, image);
    if (check == ChainCheck::none)
        return;
    // This has to run before the verifying pass below, because it judges the status left by the
    // upload. It leaves the image in the chain, as that pass requires.
    if (check == ChainCheck::strict && matchesWhateverWentBefore(target, reg, image))
        failWithStatus("set");

    // The image pushes out its own earlier copy, and SR_OUT reports whether the two agree.
    shiftIn(target, reg, image);
    const std::uint8_t status = target.read(STATUS);
    logChainStatus(origin, number, status);
    if (!(status & SR_OUT))
        failWithStatus("not set");
}

/// A match at the first pass is no fault if an earlier test left the same image in the chain.
bool gen2probe::matchesWhateverWentBefore(const i2cbusdevice& target, std::uint8_t reg,
                                          ConstBytes image) const
{
    // A clear flag means that something different came out during the upload, which shows that the
    // flag can tell images apart.
    if (!(target.read(STATUS) & SR_OUT))
        return false;
    // Zeros replace the image, so the next pass should push out zeros and clear the flag. If it is
    // still set, it does not depend on the contents.
    shiftIn(target, reg, std::vector<std::uint8_t>(image.size()));
    shiftIn(target, reg, image);
    return target.read(STATUS) & SR_OUT;
}

void gen2probe::shiftIn(const i2cbusdevice& target, std::uint8_t reg, ConstBytes image) const
{
    const ChainPort& port = m_family.chainPort;
    // The ASIC needs the byte count before the data, low byte first: 300 is sent as 0x2C, then
    // 0x01.
    target.write(port.SR_LENGTH1, static_cast<std::uint8_t>(image.size()));
    target.write(port.SR_LENGTH2, static_cast<std::uint8_t>(image.size() >> 8));
    // Some ports take the image in a single transfer, the others one byte per write to the same
    // register.
    if (port.takesBlocks) {
        target.write(reg, image);
        return;
    }
    for (const std::uint8_t byte : image)
        target.write(reg, byte);
}

void gen2probe::readGainRows(std::istream& rows, const std::function<void(int, double)>& take) const
{
    const Origin reader{m_family.className, "readGainCalibration"};
    int channel = 0;
    SpelledNumber factor;
    while (readCalibrationRow(rows, reader, channel, factor)) {
        validate_channel(channel);
        // The sign is applied before the range check, so the limits apply to the value that will
        // be sent, while the message shows the factor as the file gives it.
        const double gain = signedGain(factor.value);
        if (!holdsCalibration(CalibrationType::apGain, gain))
            reader.fail(PARAMETER_INVALID, "Channel ", channel,
                        " gain factor out of bound: ", exact(factor.value));
        take(channel, gain);
    }
}

void gen2probe::readGainCalibration(std::istream& rows, const CalibrationHeader&)
{
    // Each row takes effect as soon as it is read, so a bad row leaves the corrections of the rows
    // before it in place.
    readGainRows(rows, [this](int channel, double factor) {
        sendCorrection(channel, CalibrationType::apGain, factor);
    });
}

} // namespace Karvelonite

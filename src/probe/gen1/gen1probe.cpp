/*
 * Turns the public settings of a first-generation probe into changes of its chain images or its
 * registers, as its Gen1Model directs. Channel settings pass through a channel check into
 * KR1BaseConfig and wait for a commit. The test signal, the operating mode and the calibration
 * input are written to the device at once.
 */
#include "probe/gen1/gen1probe.h"

#include "device/flex.h"

namespace Karvelonite {

using namespace gen1;

namespace {

constexpr ProbeStream streamOf(const Gen1Model& model)
{
    // Each ADC converts its channels twelve times for the AP band and once for the LFP band.
    constexpr StreamSourceProperty kBothBands{10, KR1BaseConfig::kADCCount, 390'000,
                                              KR1BaseConfig::kChannelsPerADC, 1};
    // The two queues are those that queueIndex() hands out, one for each band.
    return {.property = kBothBands, .decoder = model.streamDecoder, .queueCount = 2};
}

/// `bitsByMode` is in the order of the public enumeration.
std::uint8_t bitsOfMode(int mode, std::initializer_list<std::uint8_t> bitsByMode,
                        const Origin& origin)
{
    // The mode may be a number outside its enumeration, so it is checked before it becomes an
    // index.
    if (mode < 0 || mode >= std::ssize(bitsByMode))
        origin.fail(PARAMETER_INVALID, "invalid parameter mode: ", mode, ".");
    return std::data(bitsByMode)[mode];
}

} // namespace

gen1probe::gen1probe(flex& parent, const Gen1Model& model)
    : streamingprobe(parent, i2cbusdevice{parent.GetI2CBus(), kI2CAddress}, streamOf(model)),
      m_model(model),
      m_shank(model.electrodeCount),
      m_gainCorrections(model.electrodeCount)
{}

int gen1probe::validate_and_remap_channel_index(int channel) const
{
    // The check has to come first, because the lookup in the map has none of its own.
    checkChannelIndex(channel, m_model.channelCount, m_model.channelCheck);
    return m_model.channelMap.empty() ? channel : m_model.channelMap[channel];
}

int gen1probe::settingsChannel(int channel) const
{
    // Without the early check the number passes unchanged, and KR1BaseConfig tests it against its
    // own 384 channels.
    return m_model.checksChannelFirst ? validate_and_remap_channel_index(channel) : channel;
}

void gen1probe::checkSingleShank(int shank, const Origin& origin)
{
    if (shank != 0)
        origin.fail(WRONG_SHANK, "invalid shank: ", shank, ". Probe only supports 1 shank.");
}

void gen1probe::SetReference(int channel, ReferenceSelection reference, std::uint32_t internalBanks)
{
    const int asicChannel = validate_and_remap_channel_index(channel);
    const channelreference_t type = reference.type;
    // The internal reference depends on the model, the external and tip ones and REF_NONE are
    // accepted for all, and anything else is refused before the image changes.
    const bool exists = type == REF_INT ? m_model.hasInternalReference
                                        : type == REF_EXT || type == REF_TIP || type == REF_NONE;
    if (!exists)
        m_model.referenceCheck.fail(WRONG_REF, "invalid channel reference value: ", type);
    if (m_model.checksReferenceShank)
        checkSingleShank(reference.shank, origin("SetReference"));
    m_base.SetReference(asicChannel, type, internalBanks);
}

void gen1probe::SetGain(int channel, int apGain, int lfpGain)
{
    // The failure names whichever class does the checking. With the early check, a bad channel is
    // reported ahead of a bad gain; without it, KR1BaseConfig looks at the gains first.
    const char* const checker = m_model.checksChannelFirst ? m_model.className : "KR1BaseConfig";
    m_base.SetGain(settingsChannel(channel), {apGain, lfpGain}, {checker, "SetGain"});
}

GainCodes gen1probe::GetGain(int channel)
{
    return m_base.GetGain(settingsChannel(channel));
}

void gen1probe::SetAPCornerFrequency(int channel, bool filter)
{
    m_base.SetAPCornerFrequency(settingsChannel(channel), filter);
}

void gen1probe::SetStdb(int channel, bool standby)
{
    m_base.SetStdb(settingsChannel(channel), standby);
}

void gen1probe::setTestSignal(bool on)
{
    // Only this one bit changes, so the input that setCalMode() chose in the same register stays
    // selected.
    device().write(CAL_MOD, withBits(device().read(CAL_MOD), OSC_STDB, on));
}

void gen1probe::setOpMode(probe_opmode_t mode)
{
    const std::uint8_t test =
        bitsOfMode(mode, {0, OPMODE_CAL, OPMODE_DIG_TEST}, origin("setOpMode"));
    // The register is written whole, so a test mode set before is dropped; mode 0 leaves
    // OPMODE_REC alone.
    device().write(OP_MODE, OPMODE_REC | test);
}

void gen1probe::setCalMode(testinputmode_t mode)
{
    // All input bits are cleared first, so that two inputs are never selected together. The
    // remaining bits, such as the oscillator's from setTestSignal(), are kept.
    const std::uint8_t others =
        withBits(device().read(CAL_MOD), PIX_CAL | CH_CAL | CAL_BIT5, false);
    // The third mode selects no input bit at all. An invalid mode fails here, before the register
    // is written.
    const std::uint8_t input =
        bitsOfMode(mode, {PIX_CAL, CH_CAL, 0, CAL_BIT5}, origin("setCalMode"));
    device().write(CAL_MOD, others | input);
}

} // namespace Karvelonite

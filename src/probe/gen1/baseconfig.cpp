/*
 * Keeps the bit images of the two base chains and turns channel and ADC numbers into bit positions
 * within them. The parity of a number picks the chain; getchain() and fieldsOf() find the place
 * inside it. Range checks come before the first bit changes, so that a refused call leaves the
 * images as they were. Nothing here talks to the probe: the images are handed out through the
 * accessors of the class.
 */
#include "probe/gen1/baseconfig.h"

#include "device/basestation.h"

namespace Karvelonite {
namespace {

// A chain begins with one bit for each reference of each channel, last channel first.
constexpr std::array kReferences{REF_EXT, REF_TIP, REF_INT};
constexpr int kChannelsPerChain = KR1BaseConfig::kChannelCount / 2;

// Then comes a byte for each channel, first channel first.
constexpr int kFirstChannelByte = 576;
constexpr int kChannelBits = 8;
constexpr int kAPGain = 0;
constexpr int kLFPGain = 3;
constexpr int kGainBits = 3;
constexpr int kStandby = 6;
constexpr int kAPFilter = 7;

// It ends with the ADCs in pairs, last pair first: both comparators' trims, then both ADCs' others.
constexpr int kFirstADCPair = 2406;
constexpr int kComparatorBits = 10;
constexpr int kTrimBits = 11;
// That makes 42 bits, so the eight pairs of a chain fill bits 2112 to 2447: from right behind the
// last channel byte (576 + 192 * 8 = 2112) to the end of the chain.
constexpr int kADCPairBits = 2 * (kComparatorBits + kTrimBits);

struct ADCField
{
    const char* name;
    int value;
    int position;
    int width;
};

/// In the order in which they are checked.
std::array<ADCField, 6> fieldsOf(int adc, const ADCCalibrationRecord& record)
{
    // ADCs of one parity share a chain, so 5 and 7 form a pair. For ADC 7, pair is 2406 - 42 =
    // 2364 and second is 1, which puts its comparator trims at 2374 and its other trims at 2364 +
    // 20 + 11 = 2395.
    const int pair = kFirstADCPair - kADCPairBits * (adc / 4);
    const int second = adc / 2 % 2;
    const int comparator = pair + kComparatorBits * second;
    const int trims = pair + 2 * kComparatorBits + kTrimBits * second;
    return {{
        {"CompP", record.compP, comparator, 5},
        {"CompN", record.compN, comparator + 5, 5},
        {"Cfix", record.cfix, trims + 7, 4},
        {"Slope", record.slope, trims, 3},
        {"Coarse", record.coarse, trims + 5, 2},
        {"Fine", record.fine, trims + 3, 2},
    }};
}

constexpr bool fits(int value, int width)
{
    // The shift binds tighter than the comparison: a width of 3 admits 0 to 7.
    return value >= 0 && value < 1 << width;
}

} // namespace

void checkChannelIndex(int channel, int count, const Origin& origin)
{
    if (channel < 0 || channel >= count)
        origin.fail(WRONG_CHANNEL, "invalid channel: ", channel, ". index out of bound.");
}

KR1BaseConfig::Place KR1BaseConfig::getchain(int channel)
{
    checkChannelIndex(channel, kChannelCount, here());
    // Channel 5 is the third odd one: chain 1, position 576 + 8 * 2 = 592.
    return {channel % 2, kFirstChannelByte + kChannelBits * (channel / 2)};
}

void KR1BaseConfig::clear()
{
    for (BitVector& chain : m_chains)
        chain.clear();
    // The counts have to go back to zero along with the bits, because SetReference() only adds the
    // changes that setBit() reports against the image.
    m_referenceCounts = {};
    m_internalBanks = 0;
}

void KR1BaseConfig::SetReference(int channel, channelreference_t type, std::uint32_t internalBanks)
{
    BitVector& chain = m_chains[getchain(channel).chain];
    // Channel 0 gets bits 573 to 575 of its chain, and channel 383 gets bits 0 to 2 of the other.
    int position = (kChannelsPerChain - 1 - channel / 2) * int{kReferences.size()};
    // All three bits are written, so the old choice is cleared as the new one is set. setBit()
    // returns 1, 0 or -1, which keeps the counts right when a channel repeats its choice or moves
    // to another reference.
    for (const channelreference_t reference : kReferences)
        m_referenceCounts[reference] += chain.setBit(position++, reference == type);
    if (type == REF_INT)
        m_internalBanks = internalBanks;
}

void KR1BaseConfig::SetGain(int channel, GainCodes gains, const Origin& origin)
{
    if (!fits(gains.ap, kGainBits))
        origin.fail(WRONG_AP, "invalid AP gain: ", gains.ap, ".");
    if (!fits(gains.lfp, kGainBits))
        origin.fail(WRONG_LFP, "invalid LFP gain: ", gains.lfp, ".");
    // This also checks the channel, so it must stay ahead of the first setField().
    const auto [chain, position] = getchain(channel);
    m_chains[chain].setField(position + kAPGain, gains.ap, kGainBits);
    m_chains[chain].setField(position + kLFPGain, gains.lfp, kGainBits);
}

GainCodes KR1BaseConfig::GetGain(int channel) const
{
    const auto [chain, position] = getchain(channel);
    return {static_cast<int>(m_chains[chain].getField(position + kAPGain, kGainBits)),
            static_cast<int>(m_chains[chain].getField(position + kLFPGain, kGainBits))};
}

void KR1BaseConfig::SetStdb(int channel, bool standby)
{
    const auto [chain, position] = getchain(channel);
    m_chains[chain].setBit(position + kStandby, standby);
}

void KR1BaseConfig::SetAPCornerFrequency(int channel, bool filter)
{
    const auto [chain, position] = getchain(channel);
    m_chains[chain].setBit(position + kAPFilter, filter);
}

void KR1BaseConfig::setADCCalibration(int adc, const ADCCalibrationRecord& record,
                                      const Origin& origin)
{
    if (adc < 0 || adc >= kADCCount)
        origin.fail(WRONG_ADC, "ADCnr ", adc, " out of bound");
    const auto fields = fieldsOf(adc, record);
    for (const ADCField& field : fields)
        if (!fits(field.value, field.width))
            origin.fail(PARAMETER_INVALID, "ADC", adc, " ", field.name,
                        " out of bound: ", field.value);
    // The offset and the threshold go to the basestation, whose fields are narrower than an int.
    // Stored files hold them signed or unsigned, and either reads back from the field.
    for (const auto& [name, value, width] : {std::tuple{"Offset", record.offset, kOffsetBits},
                                             {"Threshold", record.threshold, kThresholdBits}})
        if (!fitsSignedOrUnsigned(value, width))
            origin.fail(PARAMETER_INVALID, "ADC", adc, " ", name, " out of bound: ", value);
    // Reached once all six fields and both basestation values have passed. Those two are only
    // checked here; keeping them is up to the caller.
    for (const ADCField& field : fields)
        m_chains[adc % 2].setField(field.position, field.value, field.width);
}

} // namespace Karvelonite

#pragma once

#include "device/probe.h"
#include "probe/gen1/bitvector.h"

#include <array>

namespace Karvelonite {

/// One ADC's row of a calibration file. The offset and the threshold are for the basestation.
struct ADCCalibrationRecord
{
    int compP = 16;
    int compN = 16;
    int slope = 0;
    int coarse = 0;
    int fine = 0;
    int cfix = 0;
    int offset = 0;
    int threshold = 0;
};

/// Fails with WRONG_CHANNEL unless `channel` is below `count`.
void checkChannelIndex(int channel, int count, const Origin& origin);

/// The images of the two base chains, which hold the settings of the ASIC's channels and ADCs:
/// the even ones in chain 2 and the odd ones in chain 3. A call that fails has changed nothing.
class KR1BaseConfig
{
public:
    static constexpr int kChannelCount = 384;
    static constexpr int kADCCount = 32;
    static constexpr int kChannelsPerADC = 12;
    static constexpr int kGainCodeCount = 8;

    /// The `turn`-th of the channels that an ADC converts.
    static constexpr int channelOfADC(int adc, int turn)
    {
        return adc % 2 + 2 * (kChannelsPerADC * (adc / 2) + turn);
    }

    const BitVector& evenChain() const { return m_chains[0]; }
    const BitVector& oddChain() const { return m_chains[1]; }
    void clear();

    /// Any type but the external, tip and internal ones leaves the channel without a reference.
    void SetReference(int channel, channelreference_t type, std::uint32_t internalBanks);
    /// How many channels use the external, the tip or the internal reference.
    int referenceCount(channelreference_t type) const { return m_referenceCounts.at(type); }
    /// There is one choice for the whole probe: the one that came with the latest REF_INT.
    std::uint32_t internalBanks() const { return m_internalBanks; }

    void SetGain(int channel, GainCodes gains, const Origin& origin);
    GainCodes GetGain(int channel) const;
    void SetStdb(int channel, bool standby);
    void SetAPCornerFrequency(int channel, bool filter);

    void setADCCalibration(int adc, const ADCCalibrationRecord& record, const Origin& origin);

private:
    static constexpr int kChainBits = 2448;

    struct Place
    {
        int chain;
        int position;
    };

    /// Where a channel's byte of settings lies.
    static Place getchain(int channel);

    std::array<BitVector, 2> m_chains{BitVector{kChainBits}, BitVector{kChainBits}};
    std::array<int, 3> m_referenceCounts{};
    std::uint32_t m_internalBanks = 0;
};

} // namespace Karvelonite

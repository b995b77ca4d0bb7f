#pragma once

#include "KarvelonAPI.h"

#include <algorithm>
#include <cstdint>

namespace Karvelonite {

/// What a source of packets sends: the figures from which the stream's buffers are sized.
struct StreamSourceProperty
{
    std::uint32_t sampleBits = 0;     ///< when packed
    std::uint32_t adcCount = 0;       ///< converters that sample in parallel
    std::uint32_t conversionRate = 0; ///< of one converter, per second
    std::uint32_t samplesPerAdc = 1;  ///< in one packet
    std::uint32_t sourceCount = 0;    ///< packet streams

    constexpr StreamSourceProperty() = default;
    constexpr StreamSourceProperty(std::uint32_t bits, std::uint32_t adcs, std::uint32_t rate,
                                   std::uint32_t samplesOfEachAdc, std::uint32_t sources)
        : sampleBits(bits),
          adcCount(adcs),
          conversionRate(rate),
          samplesPerAdc(samplesOfEachAdc),
          sourceCount(sources)
    {}

    /// One source of 16-bit samples, with half of each figure as its converters and their rate.
    static constexpr StreamSourceProperty Init2(std::uint32_t bytes, std::uint32_t rate)
    {
        return {kUnpackedBits, bytes / 2, rate / 2, 1, 1};
    }

    /// The bytes of one packet of every source, headers included, on a link whose words have
    /// (`wordSizeCode` + 1) x 32 bits.
    constexpr std::uint32_t PayloadSize(bool packed, bool adcMode, unsigned wordSizeCode) const
    {
        constexpr std::uint32_t kHeaderBytes = sizeof(PacketHeader);
        const std::uint32_t samples = roundUp((adcMode ? 1 : samplesPerAdc) * adcCount, 8);
        const std::uint32_t bits = samples * (packed ? sampleBits : kUnpackedBits);
        return (roundUp(bits, (wordSizeCode + 1) * 32) / 8 + kHeaderBytes) * sourceCount;
    }

    /// The largest packet of one source, header included: in the electrode mode all samples of
    /// each converter, which the port packs; in the ADC mode one sample of each, perhaps unpacked.
    constexpr std::uint32_t LargestPacketSize() const
    {
        // Words of 64 bits end the payload where a packet's own rounding to 8 bytes does.
        constexpr unsigned kWordsOf64Bits = 1;
        const std::uint32_t largest = std::max(PayloadSize(true, false, kWordsOf64Bits),
                                               PayloadSize(false, true, kWordsOf64Bits));
        return largest / std::max(sourceCount, 1u);
    }

    /// In bytes per second.
    constexpr std::uint32_t Bandwidth(bool packed, bool adcMode, unsigned wordSizeCode) const
    {
        const std::uint64_t bytes = PayloadSize(packed, adcMode, wordSizeCode);
        return static_cast<std::uint32_t>(bytes * conversionRate / samplesPerAdc);
    }

private:
    static constexpr std::uint32_t kUnpackedBits = 16;

    static constexpr std::uint32_t roundUp(std::uint32_t value, std::uint32_t step)
    {
        return (value + step - 1) / step * step;
    }
};

} // namespace Karvelonite

/*
 * Unpacks a payload into 16-bit integers, by SSSE3 in groups of eight where build, processor and
 * format allow, and one by one otherwise. The vector path reports how many samples it did,
 * possibly none, and the portable path continues from there. The total falls below the requested
 * count if the payload is too short.
 */
#include "transport/unpack.h"

#include <algorithm>
#include <array>

#if defined(__GNUC__) && defined(__x86_64__)
// Enables the instructions for single functions, so the rest still runs on processors without
// them.
#define KARVELON_SSSE3 __attribute__((target("ssse3")))
#include <tmmintrin.h>
#endif

namespace Karvelonite {
namespace {

constexpr unsigned kWordBits = 16;

/// Eight packed samples end on a byte boundary: they take as many bytes as one of them takes bits.
constexpr int kGroupSamples = 8;

#ifdef KARVELON_SSSE3

/// How to bring each sample of a group to the top of a 16-bit lane of its own.
template <unsigned Width>
struct GroupLayout
{
    std::array<std::uint8_t, 2 * kGroupSamples> sourceBytes{};
    std::array<std::uint16_t, kGroupSamples> factors{}; ///< a left shift that differs by lane

    constexpr GroupLayout()
    {
        // With 10 bits, lane 3 starts at bit 30: it takes bytes 3 and 4, where the sample lies at
        // bits 6 to 15, and its factor is 1. Lane 1 starts at bit 10, 2 bits into byte 1, and
        // needs a factor of 16.
        for (unsigned lane = 0; lane < kGroupSamples; ++lane) {
            const unsigned firstBit = lane * Width;
            sourceBytes[2 * lane] = static_cast<std::uint8_t>(firstBit / 8);
            sourceBytes[2 * lane + 1] = static_cast<std::uint8_t>(firstBit / 8 + 1);
            factors[lane] = static_cast<std::uint16_t>(bit(kWordBits - Width - firstBit % 8));
        }
    }
};

template <unsigned Width, bool IsUnsigned>
KARVELON_SSSE3 int shuffleGroups(ConstBytes payload, std::int16_t* out, int count)
{
    static constexpr GroupLayout<Width> kLayout;
    const auto sourceBytes = load<__m128i>(kLayout.sourceBytes.data());
    const auto factors = load<__m128i>(kLayout.factors.data());

    // A load is longer than its group, and must still end within the payload.
    if (payload.size() < sizeof(__m128i))
        return 0;
    // The last load starts at (groups - 1) * Width. For 32 samples of 10 bits in 40 bytes this
    // gives (40 - 16) / 10 + 1 = 3 groups, as a fourth load would run from byte 30 to 46.
    const std::size_t groups = std::min<std::size_t>(
        count / kGroupSamples, (payload.size() - sizeof(__m128i)) / Width + 1);

#pragma GCC unroll 8
    for (std::size_t group = 0; group < groups; ++group) {
        const auto packed = load<__m128i>(payload.data() + group * Width);
        // The product keeps its low 16 bits, which drops the next sample's bits above; the shift
        // below drops the previous one's.
        const __m128i atTop = _mm_mullo_epi16(_mm_shuffle_epi8(packed, sourceBytes), factors);
        const __m128i samples = IsUnsigned ? _mm_srli_epi16(atTop, kWordBits - Width)
                                           : _mm_srai_epi16(atTop, kWordBits - Width);
        std::memcpy(out + group * kGroupSamples, &samples, sizeof samples);
    }
    return static_cast<int>(groups * kGroupSamples);
}

template <unsigned Width>
int shuffleGroups(SampleFormat format, ConstBytes payload, std::int16_t* out, int count)
{
    return format.isUnsigned() ? shuffleGroups<Width, true>(payload, out, count)
                               : shuffleGroups<Width, false>(payload, out, count);
}

/// Unpacks whole groups in the widths that probes send, and returns the number of samples done.
int unpackGroups(SampleFormat format, ConstBytes payload, std::int16_t* out, int count)
{
    // Must precede any call of shuffleGroups(), whose instructions the processor may lack.
    if (!format.isPacked() || !__builtin_cpu_supports("ssse3"))
        return 0;
    switch (format.width()) {
    case 10: return shuffleGroups<10>(format, payload, out, count);
    case 12: return shuffleGroups<12>(format, payload, out, count);
    default: return 0;
    }
}

#else

int unpackGroups(SampleFormat, ConstBytes, std::int16_t*, int)
{
    return 0;
}

#endif

void unpackWords(SampleFormat format, const std::uint8_t* from, std::span<std::int16_t> samples)
{
    for (std::int16_t& sample : samples) {
        // The sample sits at the top of its word and is shifted down without sign: at 10 bits,
        // 0xFFC0 gives 1023.
        sample =
            static_cast<std::int16_t>(load<std::uint16_t>(from) >> (kWordBits - format.width()));
        from += sizeof(std::uint16_t);
    }
}

void unpackBits(SampleFormat format, const std::uint8_t* from, std::span<std::int16_t> samples)
{
    const unsigned width = format.width();
    const std::uint32_t mask = bits(width - 1, 0);
    const std::uint32_t signBit = format.isUnsigned() ? 0 : bit(width - 1);

    std::uint32_t held = 0;
    unsigned heldBits = 0;
    for (std::int16_t& sample : samples) {
        // Samples lie lowest bit first. At most width - 1 bits are held before a byte is added, so
        // 23 at the widest, which fits.
        for (; heldBits < width; heldBits += 8)
            held |= std::uint32_t{*from++} << heldBits;
        // Extends the sign: at 10 bits, 0x3FF becomes 0x1FF - 0x200 = -1, while 0x1FF stays 511. A
        // zero signBit changes nothing.
        sample = static_cast<std::int16_t>(((held & mask) ^ signBit) - signBit);
        held >>= width;
        heldBits -= width;
    }
}

} // namespace

int UnpackSamples(SampleFormat format, ConstBytes payload, std::int16_t* out, int count)
{
    if (count <= 0)
        return 0;
    const int done = unpackGroups(format, payload, out, count);
    if (done == count)
        return done;
    // Whole groups end on a byte, so the rest starts cleanly: after 24 samples of 10 bits, at byte
    // 30.
    const ConstBytes rest = payload.subspan(done / kGroupSamples * format.width());
    return done + unpackSamplesPortably(format, rest, out + done, count - done);
}

int unpackSamplesPortably(SampleFormat format, ConstBytes payload, std::int16_t* out, int count)
{
    const std::size_t available = payload.size() * 8 / format.storedBits();
    // A negative count is taken as zero before it becomes unsigned.
    const std::span samples{out, std::min<std::size_t>(std::max(count, 0), available)};
    if (format.isPacked())
        unpackBits(format, payload.data(), samples);
    else
        unpackWords(format, payload.data(), samples);
    return static_cast<int>(samples.size());
}

} // namespace Karvelonite

#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace Karvelonite {

static_assert(std::endian::native == std::endian::little,
              "records are copied to and from the wire as they lie in memory");

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

/// The bytes of a plain record, to be filled from the wire or sent on it.
template <typename Record>
    requires std::is_trivially_copyable_v<Record>
auto bytesOf(Record& record)
{
    using Byte = std::conditional_t<std::is_const_v<Record>, const std::uint8_t, std::uint8_t>;
    return std::span<Byte>{reinterpret_cast<Byte*>(&record), sizeof record};
}

/// Reads a little-endian number or a plain record from any address.
template <typename T>
T load(const void* from)
{
    T value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

constexpr std::uint32_t bit(unsigned index)
{
    return std::uint32_t{1} << index;
}

/// The mask of bits `high` down to `low`.
constexpr std::uint32_t bits(unsigned high, unsigned low)
{
    return (~std::uint32_t{0} >> (31 - high + low)) << low;
}

/// Whether `number` reads back as itself from a field of `width` bits, whether the field is read as
/// a signed or as an unsigned number: from -2^(width - 1) up to 2^width - 1.
constexpr bool fitsSignedOrUnsigned(std::int64_t number, int width)
{
    return number >= -(std::int64_t{1} << (width - 1)) && number < std::int64_t{1} << width;
}

/// `value` with the bits of `mask` all set or all clear.
template <typename T>
constexpr T withBits(T value, std::uint32_t mask, bool set)
{
    return static_cast<T>(set ? value | mask : value & ~mask);
}

constexpr std::uint8_t reverse_bits8(std::uint8_t byte)
{
    unsigned reversed = 0;
    for (unsigned i = 0; i < 8; ++i)
        reversed = reversed << 1 | ((byte >> i) & 1);
    return static_cast<std::uint8_t>(reversed);
}

constexpr int popcount32(std::uint32_t value)
{
    return std::popcount(value);
}

/// Takes the lowest set bit out of `mask` and gives its index; false for an empty mask.
constexpr bool pop_lowest_bit(std::uint32_t& mask, int& index)
{
    if (mask == 0)
        return false;
    index = std::countr_zero(mask);
    mask &= mask - 1;
    return true;
}

/// Bit 0 of an array is bit 0 of its first byte.
constexpr bool bitarray_get(ConstBytes array, int index)
{
    return (array[index / 8] >> (index % 8)) & 1;
}

/// Returns by how much the number of set bits has changed: +1, -1 or 0.
constexpr int bitarray_set(Bytes array, int index, bool value)
{
    const int change = int{value} - int{bitarray_get(array, index)};
    array[index / 8] = withBits(array[index / 8], bit(index % 8), value);
    return change;
}

/// Writes the `count` low bits of `value`, lowest first, and moves `cursor` past them.
constexpr void bitarray_append(Bytes array, int& cursor, int value, int count)
{
    for (int i = 0; i < count; ++i)
        bitarray_set(array, cursor++, (value >> i) & 1);
}

} // namespace Karvelonite

#pragma once

#include "core/bits.h"

#include <algorithm>
#include <vector>

namespace Karvelonite {

/// The image of a shift register. Bits outside it read as 0 and cannot be written.
class BitVector
{
public:
    explicit BitVector(int size) : m_size(size), m_bytes((size + 7) / 8) {}

    ConstBytes bytes() const { return m_bytes; }
    void clear() { std::ranges::fill(m_bytes, 0); }

    bool getBit(int index) const { return holds(index) && bitarray_get(m_bytes, index); }

    /// Returns by how much the number of set bits has changed.
    int setBit(int index, bool value)
    {
        return holds(index) ? bitarray_set(m_bytes, index, value) : 0;
    }

    /// A field has its least significant bit at `first`.
    std::uint32_t getField(int first, int width) const
    {
        std::uint32_t value = 0;
        for (int i = 0; i < width; ++i)
            value = withBits(value, bit(i), getBit(first + i));
        return value;
    }

    void setField(int first, std::uint32_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            setBit(first + i, value & bit(i));
    }

private:
    bool holds(int index) const { return index >= 0 && index < m_size; }

    int m_size;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace Karvelonite

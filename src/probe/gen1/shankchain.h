#pragma once

#include "probe/gen1/bitvector.h"

#include <optional>

namespace Karvelonite {

/// The image of chain 1. It runs down one side of the shank and up the other:
///
///     2 unused | EXT | odd switches, falling | TIP TIP | even switches, rising | EXT | 2 columns
///
/// On a shank with banks, switch n connects electrode n to channel n mod 384.
class ShankChain
{
public:
    static constexpr int kBankSize = 384;
    /// Its electrode in each bank is that bank's internal reference. The last bank ends with it.
    static constexpr int kReferenceChannel = 191;

    explicit ShankChain(int switchCount);

    const BitVector& image() const { return m_image; }
    void clear() { m_image.clear(); }

    void setSwitch(int number, bool closed);
    void connectExternalReference(bool connected);
    void connectTipReference(bool connected);
    void enableColumns(bool first, bool second);

    /// The mask of all banks, and of those that every channel has.
    std::uint32_t banks() const { return bits(lastBank(), 0); }
    std::uint32_t wholeBanks() const { return banks() >> 1; }
    bool offers(int channel, std::uint32_t wanted) const;

    /// Connects `channel` to its electrodes in the `wanted` banks, and to no other.
    void connect(int channel, std::uint32_t wanted);
    void selectInternalReference(std::uint32_t wanted) { connect(kReferenceChannel, wanted); }
    /// The lowest, if there are several.
    std::optional<int> connectedElectrode(int channel) const;

private:
    int lastBank() const { return m_switchCount / kBankSize; }
    int firstTipBit() const;
    int bitOf(int switchNumber) const;

    int m_switchCount;
    BitVector m_image;
};

} // namespace Karvelonite

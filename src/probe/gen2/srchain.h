#pragma once

#include "KarvelonAPI.h"
#include "core/bits.h"
#include "probe/gen2/electrodes.h"

#include <span>
#include <vector>

namespace Karvelonite {

/// The image of a shift-register chain, all zero at first.
class SRChainBase
{
public:
    ConstBytes data() const { return m_bytes; }
    /// In bits.
    int size() const { return static_cast<int>(m_bytes.size()) * 8; }
    void set(int index, bool value) { bitarray_set(m_bytes, index, value); }

protected:
    explicit SRChainBase(std::size_t bytes) : m_bytes(bytes) {}

private:
    std::vector<std::uint8_t> m_bytes;
};

template <int Bits>
class SRChain : public SRChainBase
{
public:
    static_assert(Bits % 8 == 0, "a chain is shifted in whole bytes");

    SRChain() : SRChainBase(Bits / 8) {}
};

/// What has been chosen for a channel.
struct ChannelConfig
{
    int shank = 0;
    std::uint32_t banks = BANK_A; ///< none disconnects the channel
    channelreference_t reference = REF_EXT;
    int referenceShank = 0;
    bool standby = false;
};

namespace gen2 {

/// Four switches for each of the even, or the odd, channels.
using BaseChain = SRChain<768>;

/// A switch for each electrode of a shank, and those of the shank's references.
class ShankChain : public SRChain<1288>
{
public:
    void connectElectrode(int electrode);
    void connectTip();
    void connectExternalReference();
};

/// All the chains of one ASIC.
struct Chains
{
    BaseChain even;
    BaseChain odd;
    std::vector<ShankChain> shanks;
};

/// The shanks that one ASIC serves.
struct Wiring
{
    int shankCount; ///< an only shank is meant whatever number a channel gives it
    ElectrodeTable electrodeOf;
};

constexpr Wiring kFourShanks{kMostShanks, ElectrodeTable4S};
constexpr Wiring kOneShank{1, ElectrodeTable1S};
constexpr Wiring kOwnShank{1, ElectrodeTable2C};

using AsicChannels = std::span<const ChannelConfig, kAsicChannels>;

Chains encodeChains(AsicChannels channels, const Wiring& wiring);

} // namespace gen2
} // namespace Karvelonite

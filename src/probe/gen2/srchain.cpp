#include "probe/gen2/srchain.h"

namespace Karvelonite::gen2 {
namespace {

// A shank chain runs down one column of the shank, through the tip, and up the other.
constexpr int kFirstOddElectrodeBit = 642;
constexpr int kFirstEvenElectrodeBit = 645;
constexpr int kTipBits[]{643, 644};
constexpr int kExternalReferenceBits[]{2, 1285};

void setChannelSwitches(BaseChain& chain, int channel, const ChannelConfig& config)
{
    constexpr int kSwitches = 4;
    const int first = kSwitches * ((kAsicChannels - 1 - channel) / 2);
    chain.set(first, config.standby);
    chain.set(first + 1, config.reference == REF_EXT);
    chain.set(first + 2, config.reference == REF_TIP);
    // Each family accepts only one of the two names for the internal reference.
    chain.set(first + 3, config.reference == REF_INT || config.reference == REF_INT_ALT);
}

} // namespace

void ShankChain::connectElectrode(int electrode)
{
    const int row = electrode / 2;
    set(electrode % 2 == 0 ? kFirstEvenElectrodeBit + row : kFirstOddElectrodeBit - row, true);
}

void ShankChain::connectTip()
{
    for (const int index : kTipBits)
        set(index, true);
}

void ShankChain::connectExternalReference()
{
    for (const int index : kExternalReferenceBits)
        set(index, true);
}

Chains encodeChains(AsicChannels channels, const Wiring& wiring)
{
    Chains chains{{}, {}, std::vector<ShankChain>(wiring.shankCount)};
    const auto chainOf = [&](int shank) -> ShankChain& {
        return chains.shanks.at(wiring.shankCount == 1 ? 0 : shank);
    };

    for (int channel = 0; channel < kAsicChannels; ++channel) {
        const ChannelConfig& config = channels[channel];
        setChannelSwitches(channel % 2 == 0 ? chains.even : chains.odd, channel, config);

        for (int bank = 0; bank < kBanks; ++bank)
            if (config.banks & bit(bank))
                if (const auto electrode = wiring.electrodeOf(config.shank, channel, bank))
                    chainOf(config.shank).connectElectrode(*electrode);

        // Any shank's tip can be the reference, but the external one comes by the channel's own.
        if (config.reference == REF_TIP)
            chainOf(config.referenceShank).connectTip();
        else if (config.reference == REF_EXT)
            chainOf(config.shank).connectExternalReference();
    }
    return chains;
}

} // namespace Karvelonite::gen2

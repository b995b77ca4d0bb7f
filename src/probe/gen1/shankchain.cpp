/*
 * Keeps the bits of the shank's shift register in memory and turns switch numbers into positions
 * among them. Nothing here talks to the ASIC. connect() does not check its arguments, so its
 * callers have to test the channel and the banks first.
 */
#include "probe/gen1/shankchain.h"

namespace Karvelonite {
namespace {

constexpr int kOtherBits = 8;
constexpr int kFirstExternalBit = 2;

// These count from the number of switches.
constexpr int kSecondExternalBit = 5;
constexpr int kFirstColumnBit = 6;

} // namespace

ShankChain::ShankChain(int switchCount)
    : m_switchCount(switchCount), m_image(switchCount + kOtherBits)
{}

int ShankChain::firstTipBit() const
{
    return kFirstExternalBit + 1 + m_switchCount / 2;
}

int ShankChain::bitOf(int switchNumber) const
{
    // With 960 switches the tip bits are 483 and 484. Switch 1 gets bit 482 and switch 959 bit 3;
    // switch 0 gets bit 485 and switch 958 bit 964.
    const int fromTip = switchNumber / 2;
    return switchNumber % 2 ? firstTipBit() - 1 - fromTip : firstTipBit() + 2 + fromTip;
}

void ShankChain::setSwitch(int number, bool closed)
{
    m_image.setBit(bitOf(number), closed);
}

void ShankChain::connectExternalReference(bool connected)
{
    m_image.setBit(kFirstExternalBit, connected);
    m_image.setBit(m_switchCount + kSecondExternalBit, connected);
}

void ShankChain::connectTipReference(bool connected)
{
    m_image.setBit(firstTipBit(), connected);
    m_image.setBit(firstTipBit() + 1, connected);
}

void ShankChain::enableColumns(bool first, bool second)
{
    m_image.setBit(m_switchCount + kFirstColumnBit, first);
    m_image.setBit(m_switchCount + kFirstColumnBit + 1, second);
}

bool ShankChain::offers(int channel, std::uint32_t wanted) const
{
    // With 960 electrodes, channel 200 asking for bank C gives 0b100 & ~0b011, which is not zero,
    // so it is refused.
    return (wanted & ~(channel <= kReferenceChannel ? banks() : wholeBanks())) == 0;
}

void ShankChain::connect(int channel, std::uint32_t wanted)
{
    // Every bank's switch is written, wanted or not, which is what drops an earlier connection.
    for (int electrode = channel; electrode < m_switchCount; electrode += kBankSize)
        setSwitch(electrode, wanted & bit(electrode / kBankSize));
}

std::optional<int> ShankChain::connectedElectrode(int channel) const
{
    for (int electrode = channel; electrode < m_switchCount; electrode += kBankSize)
        if (m_image.getBit(bitOf(electrode)))
            return electrode;
    return std::nullopt;
}

} // namespace Karvelonite

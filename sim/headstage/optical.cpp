/*
 * Works out where light leaves a switch tree from the currents its heaters get. litSite() walks
 * from the root, and at each level compares the current with the two that the switch reached
 * needs. The currents come from the DACs and the shift register, which are set over the SPI
 * bridge.
 */
#include "sim/headstage/optical.h"

#include <cmath>

namespace sim {
namespace {

constexpr std::uint8_t kBridgeAddress = 0x50;
constexpr int kLevels = 4;
constexpr int kSites = 14;
constexpr double kToleranceMilliamps = 0.01;

/// The output of the shift register that connects a switch below the root.
int selectorOutput(OpticalHeadstage::Colour colour, int level, int position)
{
    switch (level) {
    case 1: return 29 + 2 * colour - position;
    case 2: return 16 + 4 * colour + position;
    default: return 15 - 8 * colour - position;
    }
}

} // namespace

OpticalHeadstage::OpticalHeadstage(const Identity& identity) : SingleDockHeadstage(identity)
{
    chips().attach(kBridgeAddress, m_bridge);
}

void OpticalHeadstage::removeBridge()
{
    chips().detach(kBridgeAddress);
}

std::optional<int> OpticalHeadstage::litSite(Colour colour) const
{
    int position = 0;
    for (int level = 0; level < kLevels; ++level) {
        // Switches are numbered level by level: position 1 on level 2 is node 3 + 1 = 4.
        const int node = (1 << level) - 1 + position;
        const double milliamps = heating(colour, level, position);
        if (std::abs(milliamps - offMilliamps(colour, node)) < kToleranceMilliamps)
            position = 2 * position;
        else if (std::abs(milliamps - onMilliamps(colour, node)) < kToleranceMilliamps)
            position = 2 * position + 1;
        else
            return std::nullopt;
    }
    // The red waveguides reach the sites from the other side.
    const int site = colour == blue ? position : (1 << kLevels) - 1 - position;
    // Position 5 is site 5 for blue and 15 - 5 = 10 for red; results 14 and 15 have no site.
    return site < kSites ? std::optional{site} : std::nullopt;
}

double OpticalHeadstage::heating(Colour colour, int level, int position) const
{
    const auto isConnected = [&](int candidate) {
        return level == 0 || (switchWord() >> selectorOutput(colour, level, candidate) & 1);
    };
    if (!isConnected(position))
        return 0;
    // Connected switches split the level's current, so 7 mA over two gives 3.5 each. The count is
    // at least 1 here.
    int sharing = 0;
    for (int candidate = 0; candidate < 1 << level; ++candidate)
        sharing += isConnected(candidate);
    return m_dacs[colour].milliamps(level) / sharing;
}

} // namespace sim

#include "headstage/opto/opticalpath.h"

#include "core/bits.h"

#include <algorithm>

namespace Karvelonite {
namespace {

using Path = OptoPathConfiguration;
using NodeMasks = std::array<std::uint32_t, Path::kSwitches>;

// A row for each level. The root is on every route, and needs no bit.
// clang-format off
constexpr NodeMasks kBlueNodes{
    0,
    bit(29), bit(28),
    bit(16), bit(17), bit(18), bit(19),
    bit(15), bit(14), bit(13), bit(12), bit(11), bit(10), bit(9), bit(8)};
constexpr NodeMasks kRedNodes{
    0,
    bit(31), bit(30),
    bit(20), bit(21), bit(22), bit(23),
    bit(7), bit(6), bit(5), bit(4), bit(3), bit(2), bit(1), bit(0)};
// clang-format on

constexpr int kLastLeaf = 15;

/// The bits of a leaf's number, highest first, are the branches that lead to it.
Path::Route routeToLeaf(int leaf)
{
    Path::Route route{};
    int node = 0;
    for (int level = 0; level < Path::kLevels; ++level) {
        const bool branch = leaf & bit(Path::kLevels - 1 - level);
        route[level] = {node, branch};
        node = 2 * node + (branch ? 2 : 1);
    }
    return route;
}

} // namespace

OptoPathConfiguration::OptoPathConfiguration(wavelength_t wavelength)
    : nodeMasks(wavelength == blue450nm ? kBlueNodes : kRedNodes), currentGroup(wavelength)
{
    for (const std::uint32_t mask : nodeMasks)
        allMask |= mask;
    // The red tree is the mirror image of the blue one.
    for (int site = 0; site < kSites; ++site)
        routes[site] = routeToLeaf(wavelength == blue450nm ? site : kLastLeaf - site);
}

bool OptoPathConfiguration::leadsThrough(int site, int node) const
{
    return isSite(site) &&
           std::ranges::any_of(routes[site], [=](Turn turn) { return turn.node == node; });
}

const char* wavelengthName(wavelength_t wavelength)
{
    switch (wavelength) {
    case blue450nm: return "blue[450nm]";
    case red638nm: return "red[638nm]";
    }
    return "unknown wavelength";
}

std::string switchName(int node)
{
    const auto number = static_cast<unsigned>(node + 1);
    return std::to_string(std::bit_width(number)) + '.' +
           std::to_string(number - std::bit_floor(number) + 1);
}

} // namespace Karvelonite

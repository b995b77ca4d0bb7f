#pragma once

#include "KarvelonAPI.h"

#include <array>
#include <cstdint>
#include <string>

namespace Karvelonite {

/// The currents, in mA, that turn a switch to branch 1 and to branch 0.
struct SwitchCalibration
{
    double on = 0;
    double off = 0;
};

/// The way of one wavelength to the emission sites: a binary tree of thermo-optic switches, in
/// which node n has the children 2n + 1 and 2n + 2.
struct OptoPathConfiguration
{
    static constexpr int kLevels = 4;
    static constexpr int kSwitches = 15;
    static constexpr int kSites = 14;
    static constexpr int kNoSite = -1;

    struct Turn
    {
        int node;
        bool branch;
    };

    /// From the root down.
    using Route = std::array<Turn, kLevels>;
    using Attenuations = std::array<double, kSites>;

    /// `wavelength` must be one of the two.
    explicit OptoPathConfiguration(wavelength_t wavelength);

    static bool isSite(int site) { return site >= 0 && site < kSites; }
    /// False for what is not a site.
    bool leadsThrough(int site, int node) const;

    std::array<std::uint32_t, kSwitches> nodeMasks; ///< each node's bits in the switch word
    std::array<Route, kSites> routes{};
    std::uint32_t allMask = 0;
    int currentGroup; ///< the DAC that drives this tree
    std::array<SwitchCalibration, kSwitches> calibration{};
    Attenuations attenuation{};
    int selectedSite = kNoSite;
};

const char* wavelengthName(wavelength_t wavelength);
/// "3.2" for the second switch of the third level.
std::string switchName(int node);

} // namespace Karvelonite

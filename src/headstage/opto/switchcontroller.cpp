/*
 * Turns the choice of an emission site into a switch word and DAC currents, and sends them through
 * an I2C-to-SPI bridge. select() builds a new State from the last one delivered, the route of the
 * site and the calibration of its switches; apply() writes it out and then stores it. The public
 * methods look up and check the path first. Attenuations take no part in this.
 */
#include "headstage/opto/switchcontroller.h"

#include "core/log.h"

#include <algorithm>
#include <cmath>

namespace Karvelonite {
namespace {

using Path = OptoPathConfiguration;

constexpr std::uint8_t kBridgeAddress = 0x50;
constexpr std::uint32_t kBridgeClock = 98'892;

/// The bridge's function codes: each names the chip that gets the rest of the write.
namespace chip {
constexpr std::array<std::uint8_t, 2> dacOfGroup{1, 2};
constexpr std::uint8_t switchWord = 4;
} // namespace chip

namespace dac {
constexpr std::uint8_t setChannel = 0x30; ///< plus the channel
constexpr std::uint8_t setSpanOfAll = 0xE0;
constexpr std::uint16_t span12_5mA = 3;
constexpr double fullScaleCurrent = 12.5;
constexpr double fullScaleCode = 65535;
} // namespace dac

// A DAC command is one command byte and then the data, high byte first: 0x32 with 0x1234 becomes
// 0x32, 0x12, 0x34.
constexpr std::array<std::uint8_t, 3> dacCommand(int command, std::uint16_t data)
{
    return {static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(data >> 8),
            static_cast<std::uint8_t>(data)};
}

double limited(double milliamps)
{
    return std::clamp(milliamps, 0.0, dac::fullScaleCurrent);
}

// Expects 0 to 12.5 mA, since a larger value would not fit the 16 bits. The fraction is cut off:
// 6.25 mA gives 32767.5 and so 32767.
std::uint16_t dacCode(double milliamps)
{
    return static_cast<std::uint16_t>(milliamps / dac::fullScaleCurrent * dac::fullScaleCode);
}

void checkSwitch(int index, const Origin& origin)
{
    if (index < 0 || index >= Path::kSwitches)
        origin.fail(PARAMETER_INVALID, "Invalid thermal switch index: ", index);
}

} // namespace

opto_SwitchController::opto_SwitchController(std::shared_ptr<i2cbus> bus)
    : m_bridge(std::move(bus), kBridgeAddress)
{
    const i2cbus::clockguard slow{*m_bridge.bus(), kBridgeClock};
    if (!m_bridge.detect())
        fail(TIMEOUT, "I2C-SPI Bridge not found on h", hex(kBridgeAddress));
    here().trace("OPTO I2C-SPI Bridge detected");
    configureDACs();
    // Writes zeros to the hardware, so that it agrees with the initial m_state that select()
    // builds on.
    apply(State{});
}

void opto_SwitchController::configureDACs()
{
    constexpr int kRounds = 4;
    // Both DACs get the same span command four times over. dacCode() counts on this span, so it
    // must be set before any current is sent.
    for (int round = 0; round < kRounds; ++round)
        for (const std::uint8_t target : chip::dacOfGroup)
            m_bridge.write(target, dacCommand(dac::setSpanOfAll, dac::span12_5mA));
}

OptoPathConfiguration& opto_SwitchController::getOpticalPath(wavelength_t wavelength)
{
    if (wavelength != blue450nm && wavelength != red638nm)
        fail(PARAMETER_INVALID, "Invalid wavelength: ", wavelengthName(wavelength));
    // The enumerator is the index, so m_paths has to list the paths in the order of its values.
    return m_paths[wavelength];
}

void opto_SwitchController::SelectEmissionSite(wavelength_t wavelength, int site)
{
    Path& path = getOpticalPath(wavelength);
    here().trace("Select emission site ", site, " for ", wavelengthName(wavelength));
    select(path, site);
}

void opto_SwitchController::DisablePath(wavelength_t wavelength)
{
    Path& path = getOpticalPath(wavelength);
    here().trace("Disable path ", wavelengthName(wavelength));
    select(path, Path::kNoSite);
}

int opto_SwitchController::getEmissionSite(wavelength_t wavelength)
{
    return getOpticalPath(wavelength).selectedSite;
}

void opto_SwitchController::setAttenuation(wavelength_t wavelength,
                                           const Path::Attenuations& factors)
{
    constexpr Origin kOrigin{"opto_headstage", "setAttenuation"};
    for (int site = 0; site < Path::kSites; ++site) {
        kOrigin.trace("[", wavelengthName(wavelength), ": ", site,
                      "] attuenation = ", factors[site]);
        getOpticalPath(wavelength).attenuation[site] = factors[site];
    }
}

double opto_SwitchController::getEmissionSiteAttenuation(wavelength_t wavelength, int site)
{
    constexpr Origin kOrigin{"opto_headstage", "getEmissionSiteAttenuation"};
    if (!Path::isSite(site))
        kOrigin.fail(PARAMETER_INVALID, "Invalid optical emission site index: ", site);
    return getOpticalPath(wavelength).attenuation[site];
}

void opto_SwitchController::setCalibration(wavelength_t wavelength, int switchIndex,
                                           SwitchCalibration currents)
{
    checkSwitch(switchIndex, here());
    Path& path = getOpticalPath(wavelength);
    if (std::isnan(currents.on) || std::isnan(currents.off))
        fail(PARAMETER_INVALID, "Invalid thermal switch current: not a number");

    // Stored after limiting, so 15 mA reads back as 12.5 mA. NaN has to be turned away first, as
    // std::clamp cannot order it.
    currents = {limited(currents.on), limited(currents.off)};
    path.calibration[switchIndex] = currents;
    here().trace(wavelengthName(wavelength), ", switch: ", switchName(switchIndex),
                 " on: ", currents.on, "mA, off: ", currents.off, "mA");
    // A switch off the selected route only has its values stored; they reach the DAC with the next
    // selection that passes through it.
    if (path.leadsThrough(path.selectedSite, switchIndex))
        select(path, path.selectedSite);
}

SwitchCalibration opto_SwitchController::getOpticalSwitchCalibration(wavelength_t wavelength,
                                                                     int switchIndex)
{
    checkSwitch(switchIndex, Origin{"opto_headstage", "getOpticalSwitchCalibration"});
    return getOpticalPath(wavelength).calibration[switchIndex];
}

// For blue site 5, binary 0101, the route is node 0 branch 0, node 1 branch 1, node 4 branch 0 and
// node 9 branch 1. The word gets bits 29, 17 and 13, the root having none, and channels 0 to 3 get
// the off, on, off and on currents of these nodes.
void opto_SwitchController::select(Path& path, int site)
{
    State next = m_state;
    next.switchWord &= ~path.allMask;
    if (Path::isSite(site)) {
        for (int level = 0; const auto [node, branch] : path.routes[site]) {
            const SwitchCalibration& currents = path.calibration[node];
            next.switchWord |= path.nodeMasks[node];
            next.switchCurrents[path.currentGroup][level++] = branch ? currents.on : currents.off;
        }
    } else {
        next.switchCurrents = {};
    }
    apply(next);
    // Set only after apply() has succeeded, so a failed transfer leaves the former site on record.
    path.selectedSite = site;
}

void opto_SwitchController::apply(const State& state)
{
    const i2cbus::clockguard slow{*m_bridge.bus(), kBridgeClock};
    m_bridge.write(chip::switchWord, bytesOf(state.switchWord));
    // The level is the channel: the current of level 3 in group 1 goes to chip 2 as command 0x33.
    for (std::size_t group = 0; group < kWavelengths; ++group)
        for (int channel = 0; const double current : state.switchCurrents[group])
            m_bridge.write(chip::dacOfGroup[group],
                           dacCommand(dac::setChannel + channel++, dacCode(current)));
    m_state = state;
}

} // namespace Karvelonite

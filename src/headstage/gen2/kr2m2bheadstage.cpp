/*
 * Powers up a headstage through the pins of its link's serializer and creates the flexes of two
 * docks behind a multiplexer. Opening sets the sync pattern on the port and the emulator and then,
 * on a real port, runs the power-up. After that, selectFlex() and deselectFlex() connect one dock
 * or none by driving two pins. On an emulated port no pin is touched.
 */
#include "headstage/gen2/kr2m2bheadstage.h"

#include "bus/bu9889gul.h"
#include "core/wait.h"
#include "device/basestation.h"
#include "device/bscport.h"
#include "probe/gen2/kr2m2bprobe.h"

namespace Karvelonite {
namespace {

constexpr unsigned kFirstDockPin = 1;
constexpr unsigned kActiveLowResetPin = 2;
constexpr unsigned kMultiplexerEnablePin = 4;

constexpr std::uint8_t kFirstSupply = bit(3);
constexpr std::uint8_t kBothSupplies = kFirstSupply | bit(5);

constexpr std::array kProbeFields{IdentityField::productNumber(0x40, 20),
                                  IdentityField::serialNumber(0x00)};

constexpr FlexModel kFlexModel{
    .className = "kr2m_2b_flex",
    .flexRead = flexfield::kVersionFirst,
    .flexWrite = flexfield::kProductNumberFirst,
    .probeRead = kProbeFields,
    .probeWrite = kProbeFields,
    .emulatedProductNumber = "KRM_3B_FLEX_EM",
    .emulatedProbe = makeProbe<kr2m_2b_probe>,
    .unknownProbe = makeProbe<kr2m_2b_probe_unknown>,
};

} // namespace

bool kr2m_2b_headstage::OnOpen()
{
    headstage::OnOpen();
    getPort().setSyncPattern(kDefaultSyncPattern);
    getPort().getBasestation().setEmulatorSyncPattern(kDefaultSyncPattern);
    if (!getPort().isEmulated())
        powerUp();
    return true;
}

void kr2m_2b_headstage::powerUp()
{
    drv_GMSL_max927x_link& link = getPort().link();
    // Switching a supply disturbs the link, which may cost the write its acknowledge.
    const auto switchSupplies = [&](std::uint8_t levels, std::chrono::milliseconds settling) {
        // The guard lives until the lambda returns, so it spans the settling time as well as the
        // write.
        const GMSL_quiet_guard quiet{*link.channel()};
        tolerateLostAcknowledge([&] { link.serializer().writeGPIOs(levels); });
        sleep_ms(settling);
    };

    getPort().SetStartupVoltage(*this);
    link.serializer().enableGPIOs(kAllPins);
    // Starting with all levels low makes a reopened headstage begin unpowered. Neither supply mask
    // has the bit of the reset pin, so reset stays low while the supplies rise.
    switchSupplies(0, 1ms);
    switchSupplies(kFirstSupply, 10ms);
    switchSupplies(kBothSupplies, 10ms);

    link.serializer().setGPIO(kActiveLowResetPin, true);
    sleep_ms(1ms);
    link.serializer().setGPIO(kActiveLowResetPin, false);
    sleep_ms(1ms);
    link.serializer().setGPIO(kActiveLowResetPin, true);
}

void kr2m_2b_headstage::selectFlex(int dock)
{
    driveMultiplexer(/*enabled*/ true, /*firstDock*/ dock == 0);
}

void kr2m_2b_headstage::deselectFlex()
{
    driveMultiplexer(/*enabled*/ false, /*firstDock*/ true);
}

// Dock 0 gives pin 4 high and pin 1 high, dock 1 gives pin 4 high and pin 1 low, and deselecting
// gives pin 4 low and pin 1 high.
void kr2m_2b_headstage::driveMultiplexer(bool enabled, bool firstDock)
{
    if (getPort().isEmulated())
        return;
    const drv_max9271& serializer = getPort().link().serializer();
    serializer.setGPIO(kMultiplexerEnablePin, enabled);
    serializer.setGPIO(kFirstDockPin, firstDock);
}

std::unique_ptr<flex> kr2m_2b_headstage::TryCreateFlex(int dock)
{
    // Opening runs the power-up that gives the flex's EEPROM its supply.
    open();
    return kr2m_2b_flex::TryCreate(*this, dock);
}

kr2m_2b_flex::kr2m_2b_flex(headstage& parent, int dock, const std::shared_ptr<i2cbus>& bus)
    : muxedflex(parent, dock, bus, std::make_shared<drv_bu9889gul_w>(bus, kEepromAddress),
                kFlexModel)
{}

std::unique_ptr<flex> kr2m_2b_flex::TryCreate(kr2m_2b_headstage& parent, int dock)
{
    const auto bus = busOfTakenDock(here(), parent, dock);
    return bus ? std::make_unique<kr2m_2b_flex>(parent, dock, bus) : nullptr;
}

} // namespace Karvelonite

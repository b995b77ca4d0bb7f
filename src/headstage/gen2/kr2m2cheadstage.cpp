/*
 * Drives a headstage with two cables, each on its own port. Activate() builds the primary end,
 * looks for the second cable in the next port and pairs the two objects, which then hold plain
 * pointers to each other; each destructor clears the pointer on the other side. Opening and
 * closing the primary carries the secondary along, and the primary creates the flexes of both
 * docks. Supplies and reset are switched through an expander on the primary's bus.
 */
#include "headstage/gen2/kr2m2cheadstage.h"

#include "bus/bu9889gul.h"
#include "core/scopeexit.h"
#include "core/wait.h"
#include "device/bscport.h"
#include "probe/gen2/kr2m2cprobe.h"

namespace Karvelonite {
namespace {

constexpr int kSecondaryDock = 1;

constexpr std::uint8_t kExpanderAddress = 0x48;
// One address serves both docks because each flex is reached over the bus of its own cable's port.
constexpr std::uint8_t kFlexEepromAddress = 0xA8;

// The pins of the expander.
constexpr std::uint8_t kFirstSupply = bit(1);
constexpr std::uint8_t kBothSupplies = kFirstSupply | bit(0);
constexpr unsigned kActiveLowResetPin = 2;

constexpr std::array kProbeFields{IdentityField::productNumber(0x40, 40),
                                  IdentityField::serialNumber(0x00)};

constexpr FlexModel kFlexModel{
    .className = "kr2m_2c_flex",
    .flexRead = flexfield::kProductNumberFirst,
    .flexWrite = flexfield::kProductNumberFirst,
    .probeRead = kProbeFields,
    .probeWrite = kProbeFields,
    .emulatedProductNumber = "KRM_3B_FLEX_EM",
    .emulatedProbe = makeProbe<kr2m_2c_probe>,
    .unknownProbe = makeProbe<probe_unknown>,
};

// Null if the partner port is already open or does not emulate KRM2c. No serial number is compared
// here, unlike on a real port.
headstage* emulatePairedLink(bscport& partner)
{
    if (!partner.isOpen() && partner.emulationMode() == PortEmulationMode::KRM2c)
        return partner.TryGetHeadStage({&partner, makeHardwareID(1, 0, 0, "KRM_HS_93_ext")});
    Origin{"kr2m_2c_headstage::DetectPairedLink"}.trace(
        "Emulation mode; skipping detection of paired link");
    return nullptr;
}

} // namespace

kr2m_2c_headstage::kr2m_2c_headstage(const HeadstageInfo& info)
    : twodockheadstage(info), m_gpioExpander(make_drv_pca9570(kExpanderAddress, info.port->bus()))
{}

// The partner port owns the secondary, so it is only detached here; on a real port its OnOpen()
// then refuses.
kr2m_2c_headstage::~kr2m_2c_headstage()
{
    if (m_secondaryLink)
        m_secondaryLink->m_primaryLink = nullptr;
}

std::unique_ptr<headstage> kr2m_2c_headstage::Activate(const HeadstageInfo& info)
{
    auto primary = std::make_unique<kr2m_2c_headstage>(info);
    const int partnerIndex = info.port->index() + 1;

    // Indices count from 0 and port numbers in messages from 1: a primary at index 2 looks at
    // index 3, reported as port 4. With only three ports, index 3 is out of range and the search
    // is skipped.
    if (partnerIndex >= info.port->getBasestation().getSupportedPortCount()) {
        here().warning(
            "No kr2m 2c secondary link found, either it's not connected or in a wrong port.");
    } else if (auto* const secondary = primary->DetectPairedLink(partnerIndex)) {
        here().info("kr2m 2c secondary link found on port ", secondary->getPort());
        primary->pairWith(*secondary);
    } else {
        here().warning("No kr2m 2c secondary link found on port ", partnerIndex + 1, ".");
    }
    return primary;
}

kr2m_2c_secondarylink* kr2m_2c_headstage::DetectPairedLink(int partnerIndex)
{
    bscport& partner = getPort().getBasestation().getPort(partnerIndex);
    if (getPort().isEmulated())
        return dynamic_cast<kr2m_2c_secondarylink*>(emulatePairedLink(partner));

    // A port that was closed is closed again if the search finds nothing or throws; one that was
    // already open stays open.
    const bool wasOpen = partner.isOpen();
    // The ports are not paired yet, so closing this one would leave the other's supply on.
    const ScopeFailure undo{[&] {
        if (!wasOpen)
            partner.closeRegardless();
    }};
    headstage* const found = partner.DetectHeadStageFiltered(
        [this](const HardwareID& candidate) { return isExtendedLinkHeadstage(candidate); });
    if (!found && !wasOpen)
        partner.close();
    return dynamic_cast<kr2m_2c_secondarylink*>(found);
}

bool kr2m_2c_headstage::isExtendedLinkHeadstage(const HardwareID& candidate) const
{
    const std::string_view productNumber = productNumberOf(candidate);
    // The serial numbers must agree, so that the second cable of a different headstage in the next
    // port is not taken for this one's.
    return (productNumber == "KRM_HS_93_ext" || productNumber == "KRM_HSTC_ext") &&
           candidate.serialNumber == getSerialNumber();
}

void kr2m_2c_headstage::pairWith(kr2m_2c_secondarylink& secondary)
{
    m_secondaryLink = &secondary;
    secondary.m_primaryLink = this;
    getPort().LinkPairedPort(secondary.getPort());
}

bool kr2m_2c_headstage::OnOpen()
{
    getPort().getBasestation().setEmulatorSyncPattern(kDefaultSyncPattern);
    if (getPort().isEmulated())
        return true;

    headstage::OnOpen();
    getPort().SetStartupVoltage(*this);
    // The secondary refuses to open before pairWith() has given it its primary. It is opened ahead
    // of powerUp(), so a failure leaves the supplies unswitched. Without a second cable the
    // headstage still opens.
    if (m_secondaryLink && !m_secondaryLink->open()) {
        here().error("Could not open secondary link; bailing");
        return false;
    }
    powerUp();
    return true;
}

void kr2m_2c_headstage::powerUp()
{
    // There are six waits, 600 ms in all: one with every pin low, two for the supplies and three
    // for the reset levels.
    constexpr auto kSettling = 100ms;

    m_gpioExpander->writePins(0);
    sleep_ms(kSettling);
    for (const std::uint8_t supplies : {kFirstSupply, kBothSupplies}) {
        // Switching a supply disturbs the link, which may cost the write its acknowledge.
        tolerateLostAcknowledge([&] { m_gpioExpander->writePins(supplies); });
        sleep_ms(kSettling);
    }
    for (const bool level : {true, false, true}) {
        m_gpioExpander->SetPin(kActiveLowResetPin, level);
        sleep_ms(kSettling);
    }
}

void kr2m_2c_headstage::OnClose()
{
    unbindIMU();
    if (m_secondaryLink)
        m_secondaryLink->close();
}

std::unique_ptr<flex> kr2m_2c_headstage::TryCreateFlex(int dock)
{
    open();
    // The flex of dock 1 gets the secondary as its parent, so it uses the port of the second
    // cable. Without a secondary the dock counts as empty.
    headstage* const owner =
        dock == kSecondaryDock ? static_cast<headstage*>(m_secondaryLink) : this;
    if (!owner)
        return nullptr;
    if (owner->getPort().isEmulated())
        return std::make_unique<kr2m_2c_flex>(*owner, dock, nullptr);

    const auto bus = owner->getPort().bus();
    if (!detectFlexEeprom(here(), {bus, kFlexEepromAddress}, dock))
        return nullptr;
    return std::make_unique<kr2m_2c_flex>(
        *owner, dock, std::make_shared<drv_bu9889gul_w>(bus, kFlexEepromAddress));
}

kr2m_2c_secondarylink::~kr2m_2c_secondarylink()
{
    if (m_primaryLink) {
        // That flex has this object as its parent, so it must not outlive it.
        m_primaryLink->DeleteFlex(kSecondaryDock);
        m_primaryLink->m_secondaryLink = nullptr;
    }
}

bool kr2m_2c_secondarylink::OnOpen()
{
    if (getPort().isEmulated() || m_primaryLink)
        return true;
    here().error("KR2M 2c headstage must be opened through the primary link.");
    return false;
}

std::unique_ptr<flex> kr2m_2c_secondarylink::TryCreateFlex(int)
{
    return nullptr;
}

kr2m_2c_flex::kr2m_2c_flex(headstage& parent, int dock, std::shared_ptr<EEPROM> eeprom)
    : eepromflex(parent, dock, std::move(eeprom), kFlexModel)
{}

} // namespace Karvelonite

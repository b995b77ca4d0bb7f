#include "headstage/gen2/kr2mheadstage.h"

#include "bus/cat24c04.h"
#include "core/wait.h"
#include "device/bscport.h"
#include "probe/gen2/kr2mprobe.h"

namespace Karvelonite {
namespace {

/// Low for the first dock, high for the second.
constexpr unsigned kDockPin = 3;

/// The pins that bring the probes up, in the order in which they rise.
constexpr std::uint8_t kFirstStage = bit(5);
constexpr std::uint8_t kSecondStage = kFirstStage | bit(2);
constexpr std::uint8_t kThirdStage = kSecondStage | bit(4);

constexpr std::array kFlexRecord{IdentityField::wholeRecord(0x00)};
constexpr std::array kProbeRecord{IdentityField::wholeRecord(0x40)};

constexpr FlexModel kFlexModel{
    .className = "kr2m_flex",
    .flexRead = kFlexRecord,
    .flexWrite = kFlexRecord,
    .probeRead = kProbeRecord,
    .probeWrite = kProbeRecord,
    .emulatedProductNumber = "KRM_FLEX_EM",
    .emulatedProbe = makeProbe<kr2m_probe_unknown>,
    .unknownProbe = makeProbe<kr2m_probe_unknown>,
};

} // namespace

bool kr2m_headstage::OnOpen()
{
    headstage::OnOpen();
    m_selectedFlex.reset();
    if (!getPort().isEmulated())
        powerUp();
    return true;
}

void kr2m_headstage::powerUp()
{
    const drv_max9271& serializer = getPort().link().serializer();
    // Switching a supply disturbs the link, which may cost the write its acknowledge.
    const auto switchSupplies = [&](std::uint8_t levels, std::chrono::milliseconds settling) {
        tolerateLostAcknowledge([&] { serializer.writeGPIOs(levels); });
        sleep_ms(settling);
    };

    serializer.enableGPIOs(kAllPins);
    switchSupplies(0, 1ms);
    switchSupplies(kFirstStage, 100ms);
    switchSupplies(kSecondStage, 6ms);
    serializer.writeGPIOs(kThirdStage);
    setREC_NRESET(false);
    setREC_NRESET(true);
    sleep_ms(100ms);
}

void kr2m_headstage::selectFlex(int dock)
{
    open();
    if (dock == m_selectedFlex)
        return;
    // A write that fails may still have arrived, and then neither dock can be counted on.
    m_selectedFlex.reset();
    if (!getPort().isEmulated())
        getPort().link().serializer().setGPIO(kDockPin, dock == 1);
    m_selectedFlex = dock;
}

bool kr2m_headstage::setLEDState(bool on)
{
    driveLEDPin(on);
    return true;
}

std::unique_ptr<flex> kr2m_headstage::TryCreateFlex(int dock)
{
    return kr2m_flex::TryCreate(*this, dock);
}

void krm_hs_57::bist_EEPROM()
{
    here().warning("KRM_HS_57 no headstage EEPROM available");
}

kr2m_flex::kr2m_flex(headstage& parent, int dock, const std::shared_ptr<i2cbus>& bus)
    : muxedflex(parent, dock, bus, std::make_shared<drv_cat24c04>(bus, kEepromAddress), kFlexModel)
{}

std::unique_ptr<flex> kr2m_flex::TryCreate(kr2m_headstage& parent, int dock)
{
    const auto bus = busOfTakenDock(here(), parent, dock);
    return bus ? std::make_unique<kr2m_flex>(parent, dock, bus) : nullptr;
}

} // namespace Karvelonite

/*
 * Provides flexes that have no stored identity: loading returns fixed names, storing only logs a
 * warning. Each flex also creates the probe that belongs to it, the custom one by overriding
 * CreateProbe().
 */
#include "headstage/nhp1/nhp1flex.h"

#include "bus/eeprom.h"
#include "device/bscport.h"
#include "device/headstage.h"
#include "headstage/kr1/gen1flex.h"
#include "probe/gen1/nhp1probe.h"

namespace Karvelonite {

std::unique_ptr<flex> nhp1_flex::TryCreate(headstage& parent, int dock)
{
    std::shared_ptr<EEPROM> eeprom = gen1FlexEeprom(parent);
    // A missing EEPROM does not mean an empty dock: the flex is still made, with a null EEPROM, so
    // this TryCreate() never returns null.
    if (!eeprom->Detect(1)) {
        here().trace("No KRNH flex EEPROM detected");
        eeprom.reset();
    }
    return std::make_unique<nhp1_flex>(parent, dock, std::move(eeprom));
}

HardwareID nhp1_flex::Load()
{
    return makeHardwareID(0, 0, 0, "KRNH_FLEX_55");
}

void nhp1_flex::Store(const HardwareID&)
{
    here().warning(getPort().isEmulated() ? "flex hardwareID not stored in emulation mode."
                                          : "nhp1 flex has no EEPROM to store ID.");
}

HardwareID nhp1_flex::ReadProbeID()
{
    return makeHardwareID(0, 0, getHeadstage().getSerialNumber(), "KRNH");
}

void nhp1_flex::StoreProbeID(const HardwareID&)
{
    here().warning("no EEPROM");
}

std::unique_ptr<probe> nhp1_flex::CreateProbe()
{
    return std::make_unique<nhp1_probe>(*this);
}

std::unique_ptr<flex> nhp1_custom_flex::TryCreate(headstage& parent, int dock)
{
    // Passes the driver on without detecting the chip, unlike nhp1_flex::TryCreate().
    return std::make_unique<nhp1_custom_flex>(parent, dock, gen1FlexEeprom(parent));
}

std::unique_ptr<probe> nhp1_custom_flex::CreateProbe()
{
    return std::make_unique<nhp1_custom_probe>(*this);
}

} // namespace Karvelonite

/*
 * Reads and writes the identities of a flex and its probe in one EEPROM, and creates the probe's
 * driver from what it reads. The FlexModel supplies the field layouts and the fallback factories,
 * so kinds of flex differ in data and not in code. On an emulated port the flex's identity and the
 * probe come from the model instead.
 */
#include "headstage/eepromflex.h"

#include "device/bscport.h"
#include "device/probe.h"

namespace Karvelonite {

eepromflex::eepromflex(headstage& parent, int dock, std::shared_ptr<EEPROM> eeprom,
                       const FlexModel& model)
    : flex(parent, dock, std::move(eeprom)), m_model(model)
{}

HardwareID eepromflex::Load()
{
    if (getPort().isEmulated())
        return makeHardwareID(0, 0, 0, m_model.emulatedProductNumber);
    return readIdentity(*eeprom(), m_model.flexRead);
}

void eepromflex::Store(const HardwareID& id)
{
    if (getPort().isEmulated())
        Origin{m_model.className, "Store"}.warning("flex hardwareID not stored in emulation mode.");
    else
        writeIdentity(*eeprom(), m_model.flexWrite, id);
}

HardwareID eepromflex::ReadProbeID()
{
    return readIdentity(*eeprom(), m_model.probeRead);
}

void eepromflex::StoreProbeID(const HardwareID& id)
{
    writeIdentity(*eeprom(), m_model.probeWrite, id);
}

std::unique_ptr<probe> eepromflex::CreateProbe()
{
    // The EEPROM has no supply before the headstage's power-up sequence has run.
    if (!open())
        return nullptr;
    // This must come before ReadProbeID(), which dereferences the EEPROM that an emulated flex may
    // lack.
    if (getPort().isEmulated())
        return m_model.emulatedProbe(*this);

    const Origin origin{m_model.className, "CreateProbe"};
    const HardwareID id = ReadProbeID();
    const std::string_view productNumber = productNumberOf(id);
    if (m_model.announcesProbe)
        origin.trace("Probe detected with Product Number: (", productNumber, ").");

    if (auto driver = createProbeFromRegistry(productNumber, *this)) {
        origin.trace("Probe driver found (", driver->GetName(), ")");
        return driver;
    }
    // An unlisted product number still gives a probe object; null means that the flex could not be
    // opened.
    origin.warning("No Probe driver found for product number (", productNumber, ")");
    return m_model.unknownProbe(*this);
}

} // namespace Karvelonite

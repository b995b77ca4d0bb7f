/*
 * Creates the probe of one dock on demand and keeps it, reaches the port through the headstage,
 * and tests the cable's EEPROM.
 */
#include "device/flex.h"

#include "bus/eeprom.h"
#include "device/bscport.h"
#include "device/headstage.h"
#include "device/probe.h"

namespace Karvelonite {

flex::flex(headstage& parent, int dock, std::shared_ptr<EEPROM> eeprom)
    : krobject(&parent), m_headstage(parent), m_dock(dock), m_eeprom(std::move(eeprom))
{}

// Defaulted here, where probe is a complete type, as unique_ptr needs in order to delete it.
flex::~flex() = default;

bscport& flex::getPort() const
{
    return m_headstage.getPort();
}

probe* flex::tryGetProbe()
{
    // A null result is not remembered, so the next call tries CreateProbe again.
    if (!m_probe)
        m_probe = CreateProbe();
    return m_probe.get();
}

probe& flex::getProbe()
{
    if (!tryGetProbe())
        fail(NO_PROBE, "Could not create probe...");
    return *m_probe;
}

std::shared_ptr<i2cbus> flex::GetI2CBus()
{
    return getPort().bus();
}

void flex::bist_EEPROM()
{
    open();
    // A missing EEPROM is worth only a warning; a present one must pass the write test.
    if (!m_eeprom || !m_eeprom->Detect(1))
        here().warning("No flex EEPROM.");
    else if (!passesWriteTest(*m_eeprom))
        fail(BIST_ERROR, "Flex EEPROM read/write bist failed");
}

} // namespace Karvelonite
